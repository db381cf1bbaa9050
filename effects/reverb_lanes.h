// The reverb's stages after the combs, in which every frame stands alone
// (an all-pass over a stretch in which its ring is one row in memory, and
// shorter than the ring, reads and writes only its own ring position per
// frame; the output mix reads one frame), so they take frames a vector at a
// time (effects/reverb_kernels.h). Each lane does the scalar frame's
// operations in the scalar order.
#pragma once
#include <cstdint>

#include "effects/reverb.h"
#include "synth/stereo_buffer.h"

const float REVERB_ALLPASS_FEEDBACK = 0.5f;

struct ReverbGains {
    float wet1;  // a side's own reverberation
    float wet2;  // the other side's
    float dry;
};

// The kernel table's allpassChain runs one side's all-passes in series over
// such a stretch: each frame passes all four in order, kept in a register
// between them (`rings` are at each all-pass's position). Its reverbMix
// makes each side its wet sum * wet1 + the other's * wet2 + itself * dry.
