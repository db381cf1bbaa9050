/*
 * Works out the equaliser's settings each block: the three band gains through equaliserGain and
 * the two crossover coefficients from the sample rate. It hands them, with the instance, to the
 * equaliser kernel from the kernel table, which rewrites the buffer in place. equaliserSetting
 * prints the same gains in decibels for the runaway warning.
 */
#include "effects/equaliser.h"

#include <cstdio>
#include <cmath>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/kernel_table.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float EQ_LOW_SPLIT_HZ = 880.0f;
const float EQ_HIGH_SPLIT_HZ = 5000.0f;
const float EQ_GAIN_KNEE = 0.5f;
const float EQ_GAIN_SLOPE = 2.0f;
const float EQ_BOOST_SCALE = 10.0f;

// The gain is linear up to the knee and squared above it. For example, v = 0 gives 0, 0.25 gives
// 0.5, 0.5 gives 1 (unity, and both branches meet there), 0.75 gives 0.25 × 10 + 1 = 3.5, and 1
// gives 11.
float equaliserGain(float v) {
    if (v <= EQ_GAIN_KNEE) return v * EQ_GAIN_SLOPE;
    float p = Math::pow((v - EQ_GAIN_KNEE) * EQ_GAIN_SLOPE, 2.0f);
    return p * EQ_BOOST_SCALE + 1.0f;
}

// A gain in decibels; silence below any level a float can say.
static double gainDecibels(float v) {
    const double gain = double(equaliserGain(v));
    // A gain of zero or below, from v ≤ 0, prints as -inf.
    return gain > 0.0 ? 20.0 * std::log10(gain) : -INFINITY;
}

void equaliserSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "gains %+.1f, %+.1f and %+.1f dB", gainDecibels(params[EQ_LOW_GAIN]),
                  gainDecibels(params[EQ_MID_GAIN]), gainDecibels(params[EQ_HIGH_GAIN]));
}

uint32_t equaliserBytes(const EffectReach&) { return sizeof(Equaliser); }

void* createEqualiser(Random&, const EffectReach&) { return allocateAligned(sizeof(Equaliser)); }

// 2 sin(pi f / sr): the one-pole coefficient of a splitter.
static float splitCoefficient(float hz, float sampleRate) {
    // At 44,100 Hz, 880 Hz gives about 0.1253 and 5000 Hz about 0.6974.
    return 2.0f * Math::sin(hz / sampleRate * PI);
}

void processEqualiser(void* instance, const SynthTables& tables, const float* params,
                      StereoBuffer buffer, uint32_t frames) {
    const float sampleRate = float(tables.sampleRate);
    // These are rebuilt from the parameters every block, so a change to a gain takes effect at the
    // next block. The field order must match EqualiserSettings.
    const EqualiserSettings settings = {
        equaliserGain(params[EQ_LOW_GAIN]), equaliserGain(params[EQ_MID_GAIN]),
        equaliserGain(params[EQ_HIGH_GAIN]), splitCoefficient(EQ_LOW_SPLIT_HZ, sampleRate),
        splitCoefficient(EQ_HIGH_SPLIT_HZ, sampleRate)};
    kernels().equaliser(*static_cast<Equaliser*>(instance), settings, buffer, frames);
}

void resetEqualiser(void* instance) { zeroMemory(instance, sizeof(Equaliser)); }
