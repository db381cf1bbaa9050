// Where a sound counts as running away: a bound in output units, 16-bit
// samples where 32768 is full scale. A voice or an effect slot that passes it
// has stopped being music (a ladder at high resonance grows by about 0.7 %
// a sample until it overflows), so it is ended or reset before it clips the
// whole mix or fills the effects that follow it.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

// 2^19: 24 dB over full scale, far over anything a song means to play (the
// loudest voice of the piece and the pinned songs peaks more than 12 dB
// under it), yet far enough under overflow that a runaway is caught within
// a block of passing full scale. A power of two, so the containment scan
// tests it on the exponent alone.
const float RUNAWAY_BOUND = 524288.0f;
// An effect slot whose output passes the bound has run away only when it is
// also this much louder than its input in the block (12 dB): loud input
// through an effect that does not amplify it is left alone.
const float RUNAWAY_EFFECT_GAIN = 4.0f;

// The scan's bound exponent for samples that reach output units at `scale`
// times their value: the largest power of two at or under RUNAWAY_BOUND /
// scale, so the bound applied lies between 18 and 24 dB over full scale. A
// scale of zero (or one that is not finite) leaves only infinity and NaN.
uint32_t runawayBoundExponent(float scale);
// The power of two the exponent stands for.
float runawayBoundLevel(uint32_t boundExponent);
// The largest magnitude in both channels of a finite block.
float blockPeak(StereoBuffer block);
