#include "effects/equaliser.h"

#include <cstdio>
#include <cmath>

#include "effects/effect_registry.h"
#include "support/float_lanes.h"
#include "support/float_mode.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"

const float EQ_LOW_SPLIT_HZ = 880.0f;
const float EQ_HIGH_SPLIT_HZ = 5000.0f;
const float EQ_GAIN_KNEE = 0.5f;
const float EQ_GAIN_SLOPE = 2.0f;
const float EQ_BOOST_SCALE = 10.0f;

float equaliserGain(float v) {
    if (v <= EQ_GAIN_KNEE) return v * EQ_GAIN_SLOPE;
    float p = Math::pow((v - EQ_GAIN_KNEE) * EQ_GAIN_SLOPE, 2.0f);
    return p * EQ_BOOST_SCALE + 1.0f;
}

// A gain in decibels; silence below any level a float can say.
static double gainDecibels(float v) {
    const double gain = double(equaliserGain(v));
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
    return 2.0f * Math::sin(hz / sampleRate * PI);
}

void processEqualiser(void* instance, const SynthTables& tables, const float* params,
                      StereoBuffer buffer, uint32_t frames) {
    auto* eq = static_cast<Equaliser*>(instance);
    const FloatLanes lowGain = FloatLanes::splat(equaliserGain(params[EQ_LOW_GAIN]));
    const FloatLanes midGain = FloatLanes::splat(equaliserGain(params[EQ_MID_GAIN]));
    const FloatLanes highGain = FloatLanes::splat(equaliserGain(params[EQ_HIGH_GAIN]));
    float sampleRate = float(tables.sampleRate);
    // The low and the high splitter run side by side: lanes 0 and 1 hold the
    // low poles (left, right), lanes 2 and 3 the high ones, each lane doing
    // its own splitter's scalar steps.
    const float low = splitCoefficient(EQ_LOW_SPLIT_HZ, sampleRate);
    const float high = splitCoefficient(EQ_HIGH_SPLIT_HZ, sampleRate);
    const FloatLanes coefficient = FloatLanes::set(low, low, high, high);

    FloatLanes poles[EQ_POLES], history[EQ_HISTORY];
    for (uint32_t k = 0; k < EQ_POLES; ++k) {
        poles[k] = FloatLanes::set(eq->lowPoles[k][0], eq->lowPoles[k][1], eq->highPoles[k][0],
                                   eq->highPoles[k][1]);
    }
    for (uint32_t k = 0; k < EQ_HISTORY; ++k) history[k] = FloatLanes::load(eq->history[k]);

    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    for (uint32_t n = 0; n < frames; ++n) {
        FloatLanes s = FloatLanes::pairTwice(left[n], right[n]);
        poles[0] = (s - poles[0]) * coefficient + poles[0];
        // Unrolled, the poles stay in registers from frame to frame.
#pragma GCC unroll 4
        for (uint32_t k = 1; k < EQ_POLES; ++k) {
            poles[k] = (poles[k - 1] - poles[k]) * coefficient + poles[k];
        }
        // Lanes 0 and 1 carry the output; what lanes 2 and 3 compute is dropped.
        FloatLanes lowBand = poles[EQ_POLES - 1];
        FloatLanes highBand = history[2] - poles[EQ_POLES - 1].upperPair();
        FloatLanes midBand = history[2] - (highBand + lowBand);
        history[2] = history[1];
        history[1] = history[0];
        history[0] = s;
        FloatLanes out = (lowBand * lowGain + midBand * midGain) + highBand * highGain;
        left[n] = out.lane0();
        right[n] = out.lane1();
    }

    // The stored vectors keep lanes 2 and 3 at zero. The poles are settled:
    // where no flush-to-zero mode stops a decaying pole at zero, it would
    // run through subnormal numbers for as long as the input is silent.
    for (uint32_t k = 0; k < EQ_POLES; ++k) {
        FloatLanes::storePair(eq->lowPoles[k], poles[k]);
        FloatLanes::storePair(eq->highPoles[k], poles[k].upperPair());
        for (uint32_t channel = 0; channel < 2; ++channel) {
            eq->lowPoles[k][channel] = settleTiny(eq->lowPoles[k][channel]);
            eq->highPoles[k][channel] = settleTiny(eq->highPoles[k][channel]);
        }
    }
    for (uint32_t k = 0; k < EQ_HISTORY; ++k) {
        FloatLanes::storePair(eq->history[k], history[k]);
    }
}

void resetEqualiser(void* instance) { zeroMemory(instance, sizeof(Equaliser)); }
