// The AVX-512 path's kernels: the voice filter passes over sixteen lanes,
// whose chains of dependent operations then carry twice the voices per
// pass; the other lane kernels over eight lanes, compiled for this target
// here alone; the stereo stages and the transform's are the AVX2 path's.
// (tests/synth/sixteen_lane_kernels_test.cpp holds sixteen-lane forms of
// the small kernels, which no path runs, to the same bits.)
// GCC 12's AVX-512 headers start some results from an undefined vector,
// which its own check then reports as read before it is set.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "support/avx2_build.h"
#if QUILLMOOR_AVX2_BUILT
#define LANE_KERNELS_FOR_AVX512
#endif
#include "synth/lane_kernels.h"

#include "support/avx2_lanes.h"
#include "support/avx512_lanes.h"

#if QUILLMOOR_AVX2_BUILT
void fillAvx512Kernels(KernelTable& t) {
    // Up to two passes' worth of sixteen voices.
    fillLaneKernels<Avx512Lanes, 2, Avx2Lanes>(t);
}
#endif
