// The effect chain's vocabulary: effect kinds, and the registry that maps a
// kind to its create, process, destroy and reset operations (a row of
// function pointers per kind, no virtual dispatch).
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct Random;
struct SynthTables;
struct Instrument;

enum EffectKind : int32_t {
    EFFECT_NONE = 0,
    EFFECT_DISTORTION = 1,
    EFFECT_DELAY = 2,
    EFFECT_CHORUS = 3,
    EFFECT_FLANGER = 4,
    EFFECT_REVERB = 5,
    EFFECT_FORMANT = 6,
    EFFECT_EQUALISER = 7,
};
const int32_t EFFECT_KIND_COUNT = 8;

// How far the parameters an instance reads can reach while it lives, which
// sizes its buffers: each as it stands, but never less than `floor`.
struct EffectReach {
    const float* params;  // null: `floor` for every parameter
    float floor;
    float of(uint32_t param) const {
        return params && params[param] > floor ? params[param] : floor;
    }
};
// The range sources and the plugin's ports use (byte 100): an instance sized
// with it follows any change within that range.
const float EFFECT_REACH_FLOOR = 1.0f;

// A new zero-filled, 16-byte-aligned instance with its initial values set,
// or null when the heap refuses. Its buffers hold what the reach asks for;
// its sound reads the parameters only when processing. May draw from the
// synth's generator (the chorus does).
typedef void* (*EffectCreate)(Random& random, const EffectReach& reach);
// The bytes such an instance takes.
typedef uint32_t (*EffectBytes)(const EffectReach& reach);
// Rewrites `frames` frames of buffer in place, reading the instrument's
// parameters afresh.
typedef void (*EffectProcess)(void* instance, const SynthTables& tables,
                              const Instrument& instrument, StereoBuffer buffer, uint32_t frames);
typedef void (*EffectDestroy)(void* instance);
// Returns an instance in place to its created state, drawing nothing new
// from the random generators.
typedef void (*EffectReset)(void* instance);

// Whether the instance's loop can no longer fade at these parameters (its
// loop gain reaches 1); null for kinds without a loop that feeds back.
typedef bool (*EffectCannotFade)(const float* params);

// The setting most likely to make an instance run away, in the reference's
// units ("feedback x1.50"), for the runaway warning; never while rendering.
typedef void (*EffectSetting)(const float* params, char* text, uint32_t size);

struct EffectRegistry {
    EffectDestroy destroy[EFFECT_KIND_COUNT];
    EffectProcess process[EFFECT_KIND_COUNT];
    EffectCreate create[EFFECT_KIND_COUNT];
    EffectReset reset[EFFECT_KIND_COUNT];
    EffectCannotFade cannotFade[EFFECT_KIND_COUNT];
    const char* names[EFFECT_KIND_COUNT];  // "formant filter"
    EffectSetting setting[EFFECT_KIND_COUNT];
    EffectBytes bytes[EFFECT_KIND_COUNT];
};

extern const EffectRegistry EFFECT_REGISTRY;

// Releases an instance (null is ignored).
void destroyEffect(void* instance);
