// The reverb's stages after the combs, in which every frame stands alone
// (an all-pass over a stretch in which its ring is one row in memory, and
// shorter than the ring, reads and writes only its own ring position per
// frame; the output mix reads one frame), so they take frames four to a
// vector, or eight in the AVX2 forms.
// Each lane does the scalar frame's operations in the scalar order.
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

// One side's all-passes in series over such a stretch: each frame passes
// all four in order, kept in a register between them. `rings` are at each
// all-pass's position.
void runAllpassChain(float* const* rings, float* channel, uint32_t frames);
void runAllpassChainAvx2(float* const* rings, float* channel, uint32_t frames);
// Each side becomes its wet sum * wet1 + the other's * wet2 + itself * dry.
void mixReverbOutput(StereoBuffer buffer, const float* wetLeft, const float* wetRight,
                     uint32_t frames, ReverbGains gains);
void mixReverbOutputAvx2(StereoBuffer buffer, const float* wetLeft, const float* wetRight,
                         uint32_t frames, ReverbGains gains);
