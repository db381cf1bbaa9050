// The 512-point complex transform that turns a spectrum into one cycle of
// the wavetable, and the index permutation it starts with.
#pragma once
#include <cstdint>

#include "support/simd_path.h"

// The complex index with its nine bits in reverse order (1 <-> 256).
uint32_t reverseTableIndex(uint32_t index);

// The transform on a chosen path (the same bits on each): inverseFft takes
// the process's path. On AVX2 every stage takes four butterflies to a
// vector.
void inverseFftOnPath(float* data, SimdPath path);
// The first two stages (spans 2 and 4; the second stage's two twiddles).
void inverseFftFirstStagesAvx2(float* data, const float* secondTwiddles);
// A later stage: `span` floats (8 or more) between the halves of each
// butterfly.
void inverseFftStageAvx2(float* data, const float* twiddles, uint32_t span);
