/*
 * Builds each stereo echo as one aligned block: the struct followed by both lines' rings, each
 * sized for the longest time its parameter can reach. Every block, processing re-reads both times
 * and sets each line's delay in whole milliseconds. It then runs each channel in place through its
 * own line with the shared feedback. Reset clears both lines without reallocating.
 */
#include "effects/stereo_delay.h"

#include <cstdio>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/constants.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float DELAY_MS_PER_PARAM = 1000.0f;

void delaySetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "feedback x%.2f", double(delayFeedback(params)));
}

// The time is scaled by 1000 and passed through roundToInt and an unsigned integer, so the delay
// is whole milliseconds.
float delayMilliseconds(float time) { return float(uint32_t(roundToInt(time * DELAY_MS_PER_PARAM))); }

// The longest ring a time parameter can ask for.
static uint32_t reachedLength(const EffectReach& reach, uint32_t param) {
    return DelayLine::lengthFor(SAMPLE_RATE, delayMilliseconds(reach.of(param)), DELAY_LINE_CAPACITY);
}

uint32_t stereoDelayBytes(const EffectReach& reach) {
    // The header followed by both rings in floats; initStereoDelayLines lays the rings out in this
    // same order.
    return sizeof(StereoDelay) +
           (reachedLength(reach, DELAY_TIME_LEFT) + reachedLength(reach, DELAY_TIME_RIGHT)) * sizeof(float);
}

void initStereoDelayLines(StereoDelay& delay, const EffectReach& reach) {
    // The rings live just past the struct in the same block: the left ring first, the right one at
    // storage + left.
    float* storage = reinterpret_cast<float*>(&delay + 1);
    const uint32_t left = reachedLength(reach, DELAY_TIME_LEFT);
    delay.left.init(false, left, storage);
    delay.right.init(false, reachedLength(reach, DELAY_TIME_RIGHT), storage + left);
}

void* createStereoDelay(Random&, const EffectReach& reach) {
    auto* delay = static_cast<StereoDelay*>(allocateAligned(stereoDelayBytes(reach)));
    if (!delay) return nullptr;
    initStereoDelayLines(*delay, reach);
    return delay;
}

void processStereoDelay(void* instance, const SynthTables& tables, const float* params,
                        StereoBuffer buffer, uint32_t frames) {
    auto* delay = static_cast<StereoDelay*>(instance);
    float feedback = delayFeedback(params);
    delay->left.setDelay(tables.sampleRate, delayMilliseconds(params[DELAY_TIME_LEFT]));
    delay->right.setDelay(tables.sampleRate,
                          delayMilliseconds(params[DELAY_TIME_RIGHT]));
    delay->left.process(buffer.left, feedback, frames);
    delay->right.process(buffer.right, feedback, frames);
}

void resetStereoDelay(void* instance) {
    auto* delay = static_cast<StereoDelay*>(instance);
    delay->left.clear();
    delay->right.clear();
}
