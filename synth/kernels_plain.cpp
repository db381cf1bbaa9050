// The plain path's kernels: the lane kernels over one lane, which are the
// frame-by-frame models themselves, and the plain forms of the others.
#include "synth/lane_kernels.h"

#include "synth/event_window.h"
#include "synth/finite_scan.h"
#include "synth/mixing.h"
#include "wavetable/inverse_fft.h"
#include "wavetable/spectrum_drift.h"

void fillPlainKernels(KernelTable& t) {
    // Two voices' four channels side by side.
    fillLaneKernels<ScalarLanes, 4, ScalarLanes>(t);
    t.channelWithinBound = channelWithinBoundPlain;
    t.pcm16 = convertToPcm16Plain;
    t.nextInWindow = nextInWindowPlain;
    t.inverseFftStages = inverseFftStagesPlain;
    t.driftBins = driftBinsNone;
}
