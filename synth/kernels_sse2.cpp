// The SSE2 path's kernels: the lane kernels and the stereo stages over four
// lanes. SSE2 is the floor of every x86-64 build, so no target attribute is
// needed.
#include "synth/lane_kernels.h"

#include "support/sse_lanes.h"

#if defined(__SSE2__)
void fillSse2Kernels(KernelTable& t) {
    // Two pairs of voices side by side: two chains in flight.
    fillLaneKernels<SseLanes, 2, SseLanes>(t);
    fillStereoKernels<SseLanes>(t);
}
#endif
