// Stereo echo: each channel recirculates through its own delay line, with its
// own time in whole milliseconds and a shared feedback. The direct sound
// comes out at 1 + feedback, then echoes fade by the feedback each repeat.
#pragma once
#include <cstdint>

#include "effects/delay_line.h"
#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

struct StereoDelay {
    DelayLine left;
    DelayLine right;
};

void* createStereoDelay(Random& random, const EffectReach& reach);
// Each line holds the longest time its parameter can reach.
uint32_t stereoDelayBytes(const EffectReach& reach);
// The two lines afresh over the samples that follow the record.
void initStereoDelayLines(StereoDelay& delay, const EffectReach& reach);
// The setting the runaway warning names, in the reference's units.
void delaySetting(const float* params, char* text, uint32_t size);
// A time parameter's delay: whole milliseconds, parameter 0.19 is 190 ms.
float delayMilliseconds(float time);
// The share of each echo that comes back.
inline float delayFeedback(const float* params) { return params[DELAY_FEEDBACK]; }
// Whether the echoes cannot fade: a loop gain of 1 or more (byte 100 up).
inline bool delayLoopCannotFade(const float* params) { return !(delayFeedback(params) < 1.0f); }
void processStereoDelay(void* instance, const SynthTables& tables, const float* params,
                        StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetStereoDelay(void* instance);
