// Formant filter: each channel passes a tenth-order all-pole filter whose two
// strongest resonances sit at a vowel's first two formants (five vowels, fixed
// for 44,100 Hz), blended with the dry signal. The filter works in double
// precision: its poles lie so close to the unit circle that single-precision
// coefficients would make it unstable.
#pragma once
#include <cstdint>

#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

const uint32_t FORMANT_SETS = 5;
const uint32_t FORMANT_ORDER = 10;
// Per set: the input gain, then the weights of the ten previous outputs.
extern const double FORMANT_COEFFICIENTS[FORMANT_SETS][FORMANT_ORDER + 1];

struct FormantFilter {
    double memory[2][FORMANT_ORDER];  // per channel, the last outputs, most recent first
};

// Vowel parameter to coefficient set: nearest of v * 4, limited to 0 .. 4.
uint32_t formantSet(float vowel);
void* createFormant(Random& random, const EffectReach& reach);
// Its size does not depend on the parameters.
uint32_t formantBytes(const EffectReach& reach);
// The setting the runaway warning names, in the reference's units.
void formantSetting(const float* params, char* text, uint32_t size);
void processFormant(void* instance, const SynthTables& tables, const float* params,
                    StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetFormant(void* instance);
