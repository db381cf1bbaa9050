// Flanger: each channel is a comb whose delayed output is subtracted from its
// input, the delay sweeping between 0.1 ms and 0.1 + 12 * depth ms along
// 1 - cos of an angle. A triangle LFO drives how fast the two angles advance
// (left with its value h, right with 1 - h), so the channels drift apart into
// a wide, jet-like whoosh. The output is held within -1 .. 1, which also keeps
// the feedback from running away.
#pragma once
#include <cstdint>

#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

// Past output per channel; must be a power of two (read positions are masked).
const uint32_t FLANGER_HISTORY = 4096;

struct Flanger {
    uint32_t writeIndex;  // next write position in both histories
    uint32_t falling;     // direction of the triangle LFO: 0 rising, 1 falling
    alignas(16) float historyLeft[FLANGER_HISTORY];
    alignas(16) float historyRight[FLANGER_HISTORY];
    int32_t sweepCounter;  // frames since the phases were last re-based
    float phaseLeft;       // radians, never wrapped
    float phaseRight;
    float lfo;
    float lastRate;  // the rate factor in force at the last re-base

    // One frame of the triangle LFO moving by `step`: past `limit` it turns at
    // 1.0, below 0 it turns at 0.01.
    void stepLfo(float step, float limit);
};

const float FLANGER_LFO_TOP = 1.0f;
const float FLANGER_LFO_BOTTOM = 0.01f;

// In the header so that the per-frame loop inlines it.
inline void Flanger::stepLfo(float step, float limit) {
    if (!falling) {
        lfo += step;
        if (lfo > limit) {
            lfo = FLANGER_LFO_TOP;
            falling = 1;
        }
    } else {
        lfo -= step;
        if (lfo < 0.0f) {
            lfo = FLANGER_LFO_BOTTOM;
            falling = 0;
        }
    }
}

void* createFlanger(Random& random, const EffectReach& reach);
// Its size does not depend on the parameters.
uint32_t flangerBytes(const EffectReach& reach);
// The setting the runaway warning names, in the reference's units.
void flangerSetting(const float* params, char* text, uint32_t size);
// The share of the delayed output taken from the input.
inline float flangerFeedback(const float* params) { return params[FLANGER_FEEDBACK]; }
// Whether the comb's loop gain reaches 1 (byte 100 up); the clamp still holds it.
inline bool flangerLoopCannotFade(const float* params) { return !(flangerFeedback(params) < 1.0f); }
void processFlanger(void* instance, const SynthTables& tables, const float* params,
                    StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetFlanger(void* instance);
