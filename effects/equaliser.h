// Three-band equaliser: each channel splits into a low band (below 880 Hz,
// a four-pole lowpass), a high band (above 5,000 Hz: the input three frames
// late minus a four-pole lowpass) and the mid band left between them; each
// band has its own gain. At unity gains the output is the input three frames
// late.
#pragma once
#include <cstdint>

#include "synth/param_id.h"
#include "synth/stereo_buffer.h"

struct Random;
struct EffectReach;
struct SynthTables;

const uint32_t EQ_POLES = 4;
const uint32_t EQ_HISTORY = 3;

// Each entry is a four-lane vector: lane 0 left, lane 1 right, lanes 2 and 3 zero.
struct Equaliser {
    alignas(16) float lowPoles[EQ_POLES][4];
    alignas(16) float highPoles[EQ_POLES][4];
    alignas(16) float history[EQ_HISTORY][4];  // most recent first
};

// What one block's pass reads besides the state: the band gains and the
// two splitters' one-pole coefficients.
struct EqualiserSettings {
    float lowGain, midGain, highGain;
    float lowCoefficient, highCoefficient;
};

// Parameter to band gain: 2v up to 0.5, then 10 ((v - 0.5) 2)^2 + 1 (11 at 1.0).
float equaliserGain(float v);
void* createEqualiser(Random& random, const EffectReach& reach);
// Its size does not depend on the parameters.
uint32_t equaliserBytes(const EffectReach& reach);
// The setting the runaway warning names, in the reference's units.
void equaliserSetting(const float* params, char* text, uint32_t size);
void processEqualiser(void* instance, const SynthTables& tables, const float* params,
                      StereoBuffer buffer, uint32_t frames);
// Back to the state create left, in place, drawing nothing new.
void resetEqualiser(void* instance);
