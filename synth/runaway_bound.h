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
// What an instrument hands to the mix has run away when it passes the bound
// (or anything on the way goes infinite or NaN); the stage to blame is the
// effect slot that grew its input the most past the bound, unless the voices
// came in past it already and no slot grew them by more than this (12 dB).
const float RUNAWAY_EFFECT_GAIN = 4.0f;
// The loudest 16-bit sample: an effect loop that cannot fade is stopped as
// soon as it would clip, long before it reaches the bound.
const float RUNAWAY_FULL_SCALE = 32767.0f;

// Containment on (the default) or off, for tests that compare a render with
// and without it; read at the start of each instrument's block.
void setRunawayContainment(bool on);
bool runawayContainment();

// The scan's bound exponent for samples that reach output units at `scale`
// times their value: the largest power of two at or under RUNAWAY_BOUND /
// scale, so the bound applied lies between 18 and 24 dB over full scale. A
// scale of zero (or one that is not finite) leaves only infinity and NaN.
uint32_t runawayBoundExponent(float scale);
// The power of two the exponent stands for.
float runawayBoundLevel(uint32_t boundExponent);
// The largest magnitude in both channels of a finite block.
float blockPeak(StereoBuffer block);
