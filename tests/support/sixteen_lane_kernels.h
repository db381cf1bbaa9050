// The kernels the AVX-512 path takes over eight lanes, over sixteen: no
// path runs them, but Avx512Lanes gives the whole lane interface, and this
// table holds those operations to the plain path's bits.
#pragma once
#include "synth/kernel_table.h"

// The AVX-512 path's table with the event window, the finite scan, the
// drift bins, the loud-run search, the 16-bit conversion and the
// transform's stages over Avx512Lanes. Only where that path runs.
KernelTable sixteenLaneKernels();
