// The plain path's kernels: the lane kernels over one lane, which are the
// frame-by-frame models themselves, and the stereo stages over four
// ScalarLanes.
#include "synth/lane_kernels.h"

#include "support/four_scalar_lanes.h"

void fillPlainKernels(KernelTable& t) {
    // Two voices' four channels side by side.
    fillLaneKernels<ScalarLanes, 4, ScalarLanes>(t);
    fillStereoKernels<FourScalarLanes>(t);
}
