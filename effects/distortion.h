// Distortion: every sample is bent through |x|^e with its sign kept, where
// e = 1 - amount. Amount 0 only quantises to a 15-bit grid, amounts towards 1
// lift quiet parts into a fuzzy square wave, and above 1 small signals blow
// up (nothing here limits them). The curve is a table rebuilt only when the
// exponent changes; inputs beyond magnitude 1 read its last entry.
#pragma once
#include <cstdint>

#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

const uint32_t DISTORTION_TABLE_SIZE = 32768;

struct Distortion {
    float curveExponent;                             // the exponent the curve was built for
    uint32_t curveBuilt;                             // 0 until the first process call
    alignas(16) float curve[DISTORTION_TABLE_SIZE];  // entry i = (i / 32768)^exponent

    void buildCurve(float exponent);
};

// The curve's exponent: 1 - amount; below 0 the quietest samples come out loudest.
inline float distortionExponent(float amount) { return 1.0f - amount; }
// The setting the runaway warning names, in the reference's units.
void distortionSetting(const float* params, char* text, uint32_t size);
void* createDistortion(Random& random, const EffectReach& reach);
// Its size does not depend on the parameters.
uint32_t distortionBytes(const EffectReach& reach);
void processDistortion(void* instance, const SynthTables& tables, const float* params,
                       StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetDistortion(void* instance);
