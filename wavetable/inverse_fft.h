// The 512-point complex transform that turns a spectrum into one cycle of
// the wavetable, and the index permutation it starts with.
#pragma once
#include <cstdint>

// 512 complex values (WAVETABLE_SIZE) in nine radix-2 stages; each value is
// two floats, real then imaginary.
const uint32_t FFT_STAGES = 9;
const uint32_t FFT_FLOATS = 2u << FFT_STAGES;

// The complex index with its nine bits in reverse order (1 <-> 256).
uint32_t reverseTableIndex(uint32_t index);

struct KernelTable;

// The transform with a chosen path's stages (the same bits on each):
// inverseFft takes the process's path.
void inverseFftWith(float* data, const KernelTable& kernels);
// The butterfly stages after the bit reversal, four butterflies to an AVX2
// vector from the first stage on (the other paths' form is
// wavetable/inverse_fft_kernel.h); `twiddles` is the stage table.
void inverseFftStagesAvx2(float* data, const float* twiddles);
