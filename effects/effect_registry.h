// The effect chain's vocabulary: effect kinds, and the registry, one row per
// kind with everything the rest of the system knows of it: its word in the
// song language, its label, its create, process and reset, what it says when
// it runs away, when its loop cannot fade and how many bytes it takes. The
// chain, the parameter reference, the plugin's choices and the runaway
// warnings all read the row; adding a kind is a row and its file.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct Random;
struct SynthTables;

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
// parameters (all PARAM_COUNT of them, by ParamId) afresh; never writes them.
typedef void (*EffectProcess)(void* instance, const SynthTables& tables, const float* params,
                              StereoBuffer buffer, uint32_t frames);
// Returns an instance in place to its created state, drawing nothing new
// from the random generators.
typedef void (*EffectReset)(void* instance);

// Whether the instance's loop can no longer fade at these parameters (its
// loop gain reaches 1); null for kinds without a loop that feeds back.
typedef bool (*EffectCannotFade)(const float* params);

// The setting most likely to make an instance run away, in the reference's
// units ("feedback x1.50"), for the runaway warning; never while rendering.
typedef void (*EffectSetting)(const float* params, char* text, uint32_t size);

struct EffectKindRow {
    EffectKind kind;
    const char* word;   // in sources: "formant"; its byte is ten times the kind
    const char* label;  // in the plugin and the warnings: "formant filter"
    EffectCreate create;
    EffectProcess process;
    EffectReset reset;
    EffectSetting cause;          // the setting a runaway warning names
    EffectCannotFade cannotFade;  // null: no loop that feeds back
    EffectBytes bytes;
};

// Indexed by kind; row 0 is the empty slot (its operations are null).
extern const EffectKindRow EFFECT_KINDS[EFFECT_KIND_COUNT];

// The byte a source or a port writes for a kind: 10, 20, ... 70.
inline uint8_t effectKindByte(int32_t kind) { return uint8_t(kind * 10); }

// Releases an instance (null is ignored).
void destroyEffect(void* instance);
