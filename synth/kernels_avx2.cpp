// The AVX2 path's kernels: the lane kernels over eight lanes, compiled for
// AVX2 here alone, and the transform's stages in a form of their own. The
// stereo stages are the SSE2 path's.
#include "support/avx2_build.h"
#if QUILLMOOR_AVX2_BUILT
#define LANE_KERNELS_FOR_AVX2
#endif
#include "synth/lane_kernels.h"

#include "support/avx2_lanes.h"
#include "wavetable/inverse_fft.h"

#if QUILLMOOR_AVX2_BUILT
void fillAvx2Kernels(KernelTable& t) {
    // Up to three quads of voices: one quad's chain takes nearly as long as
    // two, three take half as long again.
    fillLaneKernels<Avx2Lanes, 3, Avx2Lanes>(t);
    // Per width: its first two stages shuffle whole AVX2 vectors where the
    // lane template takes them a complex value or two at a time in four
    // lanes; the piece renders about 2 % faster on one thread with it.
    t.inverseFftStages = inverseFftStagesAvx2;
}
#endif
