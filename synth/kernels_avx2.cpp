// The AVX2 path's kernels: the lane kernels over eight lanes, compiled for
// AVX2 here alone, and the transform's stages over eight lanes after its
// narrow first ones over four. The equaliser and the 16-bit conversion are
// the SSE2 path's.
#include "support/avx2_build.h"
#if QUILLMOOR_AVX2_BUILT
#define LANE_KERNELS_FOR_AVX2
#endif
#include "synth/lane_kernels.h"

#include "support/avx2_lanes.h"
#include "support/sse_lanes.h"

#if QUILLMOOR_AVX2_BUILT
void fillAvx2Kernels(KernelTable& t) {
    // Up to three quads of voices: one quad's chain takes nearly as long as
    // two, three take half as long again.
    fillLaneKernels<Avx2Lanes, 3, Avx2Lanes>(t);
    t.inverseFftStages = inverseFftStagesOn<Avx2Lanes, SseLanes>;
}
#endif
