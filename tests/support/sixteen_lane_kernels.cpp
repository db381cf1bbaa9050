// Built as the engine's AVX-512 kernels are (synth/kernels_avx512.cpp): the
// kernels' headers under the target, instantiated here alone. GCC 12's
// AVX-512 headers start some results from an undefined vector, which its
// own check then reports as read before it is set.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "support/avx2_build.h"
#if QUILLMOOR_AVX2_BUILT
#define LANE_KERNELS_FOR_AVX512
#endif
#include "synth/lane_kernels.h"

#include "sixteen_lane_kernels.h"
#include "support/avx512_lanes.h"
#include "support/sse_lanes.h"

KernelTable sixteenLaneKernels() {
    KernelTable t = kernelsFor(SIMD_AVX512);
#if QUILLMOOR_AVX2_BUILT
    t.channelWithinBound = channelWithinBoundOn<Avx512Lanes>;
    t.nextInWindow = nextInWindowOn<Avx512Lanes>;
    t.driftBins = driftBinsOn<Avx512Lanes>;
    t.firstLoudRun = firstLoudRunOn<Avx512Lanes>;
    t.pcm16 = convertToPcm16On<Avx512Lanes>;
    t.inverseFftStages = inverseFftStagesOn<Avx512Lanes, SseLanes>;
#endif
    return t;
}
