// The 512-point complex transform that turns a spectrum into one cycle of
// the wavetable, and the index permutation it starts with.
#pragma once
#include <cstdint>

#include "support/simd_path.h"

// The complex index with its nine bits in reverse order (1 <-> 256).
uint32_t reverseTableIndex(uint32_t index);

// The transform on a chosen path (the same bits on each): inverseFft takes
// the process's path. On AVX2 the stages from span 8 on take four
// butterflies to a vector.
void inverseFftOnPath(float* data, SimdPath path);
// One such stage: `span` floats between the halves of each butterfly.
void inverseFftStageAvx2(float* data, const float* twiddles, uint32_t span);
