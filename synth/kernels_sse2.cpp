// The SSE2 path's kernels: the lane kernels over four lanes, and the SSE2
// forms of the others. SSE2 is the floor of every x86-64 build, so no
// target attribute is needed.
#include "synth/lane_kernels.h"

#include "support/sse_lanes.h"
#include "synth/event_window.h"
#include "synth/mixing.h"

#if defined(__SSE2__)
void fillSse2Kernels(KernelTable& t) {
    // Two pairs of voices side by side: two chains in flight.
    fillLaneKernels<SseLanes, 2, SseLanes>(t);
    t.pcm16 = convertToPcm16Sse2;
    t.nextInWindow = nextInWindowSse2;
}
#endif
