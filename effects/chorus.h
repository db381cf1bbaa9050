// Chorus: each channel runs through three delay stages in series, each adding
// one copy of its input 1 to 10 ms late, the delay swinging with a slow sine
// of its own. Thickens and detunes the sound slightly; nothing recirculates.
#pragma once
#include <cstdint>

#include "effects/delay_line.h"
#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

// Lines 0, 2, 4 serve the left channel, lines 1, 3, 5 the right.
const uint32_t CHORUS_LINES = 6;

struct Chorus {
    DelayLine lines[CHORUS_LINES];    // all fixed rings
    float phases[CHORUS_LINES];       // LFO phases in radians, never wrapped
    float startPhases[CHORUS_LINES];  // as drawn at creation, for a reset
};

// Draws the six starting phases from the synth's generator.
// The longest delay a stage reaches, in samples at the engine's rate: each
// line holds one more, so that its read position never meets its write one.
const uint32_t CHORUS_RING_CAPACITY = 442;
void* createChorus(Random& random, const EffectReach& reach);
// Its lines reach 10 ms whatever the parameters.
uint32_t chorusBytes(const EffectReach& reach);
// Makes the six lines afresh over the samples that follow the record.
void initChorusLines(Chorus& chorus);
const float CHORUS_MIN_DELAY_MS = 1.0f;
const float CHORUS_MAX_DELAY_MS = 10.0f;
const float CHORUS_DEPTH_SCALE_MS = 9.0f;
const float CHORUS_SINE_OFFSET = 0.5f;
// The sine's phase moves rate^2 times this many radians a second.
const float CHORUS_SPEED_SCALE = 50.0f;

// The gain of each stage's delayed copy.
float chorusCopyGain(float feedback);
// A stage's delay in ms where its sine stands at `sine`: 1 ms and up, held
// at 10 ms.
float chorusDelayMs(float sine, float depth);
// The setting the runaway warning names, in the reference's units.
void chorusSetting(const float* params, char* text, uint32_t size);
void processChorus(void* instance, const SynthTables& tables, const float* params,
                   StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetChorus(void* instance);
