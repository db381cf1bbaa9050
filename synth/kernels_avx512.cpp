// The AVX-512 path's kernels (filled in below).
#include "synth/kernel_table.h"

void fillAvx512Kernels(KernelTable&) {}
