// A voice's modulation: two envelopes, two LFOs and ten multiplicative
// routes, advanced once per block. product(key) is the factor a stage
// multiplies its parameter by; 1.0 when no route names the key.
#pragma once
#include <cstdint>

#include "synth/constants.h"

struct SynthTables;
struct Instrument;

enum EnvelopeStage : int32_t {
    STAGE_ATTACK = 0,
    STAGE_DECAY = 1,
    STAGE_SUSTAIN = 2,
    STAGE_RELEASE = 3,
    STAGE_DONE = 4,
};

enum ModSource : int32_t {
    SOURCE_NONE = 0,
    SOURCE_LFO1 = 1,
    SOURCE_LFO2 = 2,
    SOURCE_ENV1 = 3,
    SOURCE_ENV2 = 4,
};

enum ModTarget : int32_t {
    TARGET_SPECTRUM_BANDWIDTH = 1,
    TARGET_SPECTRUM_DAMP = 2,
    TARGET_SPECTRUM_HARMONICS = 3,
    TARGET_OSC_VOLUME = 4,
    TARGET_OSC_FREQUENCY = 5,
    TARGET_OSC_DETUNE = 7,
    TARGET_UNISON_SPREAD = 8,
    TARGET_OSC_DRIVE = 9,
    TARGET_NOISE_AMOUNT = 10,
    TARGET_LP_CUTOFF = 11,
    TARGET_LP_RESONANCE = 12,
    TARGET_HP_CUTOFF = 13,
    TARGET_HP_RESONANCE = 14,
    TARGET_ENV1_DECAY = 15,
    TARGET_ENV2_DECAY = 16,
};

enum LfoShape : int32_t {
    SHAPE_SINE = 0,
    SHAPE_RAMP_UP = 1,
    SHAPE_RAMP_DOWN = 2,
    SHAPE_SQUARE = 3,
    SHAPE_RANDOM = 4,
};

struct Envelope {
    float level;
    int32_t stage;

    void start();
    void release();
    bool finished() const;
    // Advances one block; firstParam is 32 (envelope 1) or 37 (envelope 2).
    float step(const SynthTables& tables, const float* params, int firstParam, float decayScale);
};

struct Lfo {
    float phase;  // radians, kept in [0, 2 pi]

    void setPhase(float value);
    // Advances one block; firstParam is 42 (LFO 1) or 46 (LFO 2).
    float step(const SynthTables& tables, const float* params, int firstParam);
};

struct ModRoute {
    int32_t source;
    int32_t target;
    float amount;
    float value;
};

struct ModMatrix {
    Envelope env1;
    Envelope env2;
    Lfo lfo1;
    Lfo lfo2;
    float lfo1Out;
    float lfo2Out;
    float env1Out;
    float env2Out;
    ModRoute routes[MOD_ROUTES];

    void start(float lfo1StartPhase, float lfo2StartPhase);
    void release();
    // Advances the sources the routes name, sets every route's value and
    // returns whether the envelope named last was still running.
    bool evaluate(const SynthTables& tables, const Instrument& instrument);
    float product(int32_t key) const;
};
