// Reverb: the sum of both channels feeds eight parallel damped combs per
// channel, whose sums pass four all-passes in series; the right channel's
// lines are 23 samples longer, which decorrelates the two sides into a wide
// room. Wet, width and dry gains mix the result with the input. Line lengths
// are fixed sample counts, whatever the sample rate.
#pragma once
#include <cstdint>

#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

const uint32_t REVERB_COMBS = 8;
const uint32_t REVERB_ALLPASSES = 4;
const uint32_t REVERB_LINE_CAPACITY = 4096;
const uint32_t REVERB_MAX_FRAMES = 1024;
const int32_t REVERB_STEREO_SPREAD = 23;
extern const int32_t REVERB_COMB_TUNING[REVERB_COMBS];
extern const int32_t REVERB_ALLPASS_TUNING[REVERB_ALLPASSES];

struct ReverbComb {
    // The first `size` entries hold the ring; a vector step that crosses
    // its end uses the few after them for the moment.
    alignas(16) float buffer[REVERB_LINE_CAPACITY];
    int32_t size;
    int32_t index;
    float filterStore;  // the lowpass in the feedback path
};

struct ReverbAllpass {
    alignas(16) float buffer[REVERB_LINE_CAPACITY];  // as a comb's
    int32_t size;
    int32_t index;
};

struct Reverb {
    ReverbComb combsLeft[REVERB_COMBS];
    ReverbComb combsRight[REVERB_COMBS];
    ReverbAllpass allpassesLeft[REVERB_ALLPASSES];
    ReverbAllpass allpassesRight[REVERB_ALLPASSES];
    alignas(16) float wetLeft[REVERB_MAX_FRAMES];
    alignas(16) float wetRight[REVERB_MAX_FRAMES];
};

void* createReverb(Random& random, const EffectReach& reach);
// Its lines are fixed in length: its size does not depend on the parameters.
uint32_t reverbBytes(const EffectReach& reach);
// The combs' feedback from the room size, and the damping of the lowpass in
// their loops from the damping parameter.
float reverbCombFeedback(float roomSize);
float reverbCombDamping(float damping);
// The wet and dry gains from the wet parameter: wet 0 keeps the dry sound at
// twice its level.
float reverbWetGain(float wet);
float reverbDryGain(float wet);
// Whether a comb's loop gain reaches 1: a feedback of 1 or more (room byte
// 108 up; the loop's lowpass passes the lowest notes whole), or a damping
// past 1 (byte 251 up), which makes the lowpass itself grow.
bool reverbLoopCannotFade(const float* params);
// The setting the runaway warning names, in the reference's units.
void reverbSetting(const float* params, char* text, uint32_t size);
// A block longer than REVERB_MAX_FRAMES passes unchanged and moves no state.
void processReverb(void* instance, const SynthTables& tables, const float* params,
                   StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetReverb(void* instance);
