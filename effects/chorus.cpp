/*
 * Runs the chorus effect inside one aligned allocation that holds the Chorus record followed by
 * six sample rings. createChorus draws each line's starting sine phase. processChorus sets each
 * line's delay from its phase once per block, then runs the block through that line. resetChorus
 * rebuilds the record in place with the same phases.
 */
#include "effects/chorus.h"

#include <cstdio>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "support/random.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float CHORUS_GAIN_SCALE = 0.7f;

// Feedback 1 gives a copy at 0.7.
float chorusCopyGain(float feedback) { return feedback * CHORUS_GAIN_SCALE; }

// Sine 1 at depth 1 gives 14.5 ms, held at 10; sine -1 gives -3.5 ms, raised to 1; depth 0 always
// gives 1 ms.
float chorusDelayMs(float sine, float depth) {
    float ms = (sine + CHORUS_SINE_OFFSET) * depth * CHORUS_DEPTH_SCALE_MS + CHORUS_MIN_DELAY_MS;
    return Math::clamp(CHORUS_MIN_DELAY_MS, ms, CHORUS_MAX_DELAY_MS);
}

void chorusSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "feedback x%.2f", double(chorusCopyGain(params[CHORUS_FEEDBACK])));
}

uint32_t chorusBytes(const EffectReach&) {
    return sizeof(Chorus) + CHORUS_LINES * CHORUS_RING_CAPACITY * sizeof(float);
}

// The lines' samples follow the record, one ring after another.
void initChorusLines(Chorus& chorus) {
    // Ring i starts i * CHORUS_RING_CAPACITY floats past the record, inside the size chorusBytes
    // asks for.
    float* storage = reinterpret_cast<float*>(&chorus + 1);
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        chorus.lines[i].init(true, CHORUS_RING_CAPACITY, storage + i * CHORUS_RING_CAPACITY);
    }
}

void* createChorus(Random& random, const EffectReach& reach) {
    auto* chorus = static_cast<Chorus*>(allocateAligned(chorusBytes(reach)));
    // When the allocation fails, nothing is initialised and the caller gets null.
    if (!chorus) return nullptr;
    initChorusLines(*chorus);
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        chorus->phases[i] = random.nextUnit();
        chorus->startPhases[i] = chorus->phases[i];
    }
    return chorus;
}

void processChorus(void* instance, const SynthTables& tables, const float* params,
                   StereoBuffer buffer, uint32_t frames) {
    auto* chorus = static_cast<Chorus*>(instance);
    float sampleRate = float(tables.sampleRate);
    float rate = params[CHORUS_RATE];
    // The phase moves rate^2 * 50 radians per second, whatever the block length.
    float step = rate * rate / sampleRate * float(frames) * CHORUS_SPEED_SCALE;
    float gain = chorusCopyGain(params[CHORUS_FEEDBACK]);
    float depth = params[CHORUS_DEPTH];
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        chorus->lines[i].setDelay(tables.sampleRate, chorusDelayMs(Math::sin(chorus->phases[i]), depth));
        // Even lines work on the left channel and odd lines on the right. Each processes its
        // channel in place in turn, so a channel's three lines run in series.
        float* channel = (i % 2 == 0) ? buffer.left : buffer.right;
        chorus->lines[i].process(channel, gain, frames);
        chorus->phases[i] += step;
    }
}

// The phases drawn at creation come back: a reset draws nothing new.
void resetChorus(void* instance) {
    auto* chorus = static_cast<Chorus*>(instance);
    // The start phases are copied out first because zeroing the record wipes them.
    float startPhases[CHORUS_LINES];
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) startPhases[i] = chorus->startPhases[i];
    zeroMemory(chorus, sizeof(Chorus));
    // Zeroing also wipes each line's record, so the lines are made again over the same trailing
    // samples.
    initChorusLines(*chorus);
    for (uint32_t i = 0; i < CHORUS_LINES; ++i) {
        chorus->phases[i] = startPhases[i];
        chorus->startPhases[i] = startPhases[i];
    }
}
