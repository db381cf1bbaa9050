// The 512-point complex transform that turns a spectrum into one cycle of
// the wavetable, and the index permutation it starts with.
#pragma once
#include <cstdint>


// The complex index with its nine bits in reverse order (1 <-> 256).
uint32_t reverseTableIndex(uint32_t index);

struct KernelTable;

// The transform with a chosen path's stages (the same bits on each):
// inverseFft takes the process's path.
void inverseFftWith(float* data, const KernelTable& kernels);
// The butterfly stages after the bit reversal, from the table of every
// stage's twiddles (the stage with span s starts at float 2 * (s / 2 - 1)):
// two butterflies to a four-lane vector (the plain path's form, in plain
// floats where the build has no SSE2), or four to an AVX2 vector.
void inverseFftStagesPlain(float* data, const float* twiddles);
void inverseFftStagesAvx2(float* data, const float* twiddles);
