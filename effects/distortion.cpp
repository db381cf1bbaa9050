#include "effects/distortion.h"

#include <cstdio>

#include <cmath>

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/param_id.h"

// The table is built on steps of 1/32768 but read with the scale 32767, so
// full scale reads entry 32767, just below 1.0.
const float DISTORTION_BUILD_STEP = 1.0f / 32768.0f;
const float DISTORTION_READ_SCALE = 32767.0f;
// Adding and removing 2^23 rounds a value in [0, 2^23) to the nearest
// integer, ties to even, in the default rounding mode.
const float ROUNDING_BIAS = 8388608.0f;

void Distortion::buildCurve(float exponent) {
    curveExponent = exponent;
    curveBuilt = 1;
    // pow of a zero base is 0 for every exponent, so entry 0 stays 0.
    for (uint32_t i = 0; i < DISTORTION_TABLE_SIZE; ++i) {
        curve[i] = Math::pow(float(i) * DISTORTION_BUILD_STEP, exponent);
    }
}

void distortionSetting(const float* params, char* text, uint32_t size) {
    std::snprintf(text, size, "amount %.2f (exponent %.2f)", double(params[DISTORTION_AMOUNT]),
                  double(distortionExponent(params[DISTORTION_AMOUNT])));
}

uint32_t distortionBytes(const EffectReach&) { return sizeof(Distortion); }

void* createDistortion(Random&, const EffectReach&) { return allocateAligned(sizeof(Distortion)); }

static void shapeChannel(const float* __restrict curve, float* __restrict channel,
                         uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        float x = channel[n];
        // Zero keeps no sign (output +0.0); denormals take +-1 like any other.
        float sign = x == 0.0f ? 0.0f : std::copysign(1.0f, x);
        float magnitude = std::fabs(x);
        magnitude = magnitude > 1.0f ? 1.0f : magnitude;
        magnitude = magnitude == magnitude ? magnitude : 0.0f;  // NaN reads entry 0
        float scaled = (magnitude * DISTORTION_READ_SCALE + ROUNDING_BIAS) - ROUNDING_BIAS;
        channel[n] = curve[int32_t(scaled)] * sign;
    }
}

void processDistortion(void* instance, const SynthTables&, const float* params,
                       StereoBuffer buffer, uint32_t frames) {
    auto* distortion = static_cast<Distortion*>(instance);
    float exponent = distortionExponent(params[DISTORTION_AMOUNT]);
    // An unordered comparison counts as a change: a NaN exponent rebuilds every block.
    if (!distortion->curveBuilt || !(exponent == distortion->curveExponent)) {
        distortion->buildCurve(exponent);
    }
    shapeChannel(distortion->curve, buffer.left, frames);
    shapeChannel(distortion->curve, buffer.right, frames);
}

void resetDistortion(void* instance) { zeroMemory(instance, sizeof(Distortion)); }
