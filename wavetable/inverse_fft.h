// The 512-point complex transform that turns a spectrum into one cycle of
// the wavetable, and the index permutation it starts with.
#pragma once
#include <cstdint>

// The complex index with its nine bits in reverse order (1 <-> 256).
uint32_t reverseTableIndex(uint32_t index);
