// The parameter reference: for each of the 110 instrument parameters its
// name, group, what it does, the bytes the engine reads, the words a song
// source may write for it and what a byte means in ms, Hz, semitones, dB
// or a ratio. The values are computed by the engine's own conversion code,
// so the reference cannot drift from the sound.
//
//   const ParamReference& paramReference(int param);   // param 0 to 109
//   const char* paramGroupName(ParamGroup group);       // "envelope 1"
//   std::string paramValueText(int param, uint8_t byte); // "12.3 ms", "-6.0 dB"
//   ParamUnit paramUnit(int param);                      // UNIT_HERTZ
//   bool paramQuantity(int param, uint8_t byte, double&); // the value in that unit
//   PARAM_LANDMARK_BYTES                                 // 0, 25, 50, 75, 100
//   std::string parameterReferenceText();                // the whole reference, Markdown
//
// Nothing here is used while rendering.
#pragma once
#include <cstdint>
#include <string>

enum ParamGroup : int32_t {
    GROUP_OSCILLATOR,
    GROUP_SPECTRUM,
    GROUP_NOISE,
    GROUP_LOWPASS,
    GROUP_HIGHPASS,
    GROUP_ENVELOPE_1,
    GROUP_ENVELOPE_2,
    GROUP_LFO_1,
    GROUP_LFO_2,
    GROUP_ROUTES,
    GROUP_EFFECTS,
    GROUP_RESERVED,
    PARAM_GROUP_COUNT,
};

// A word a source may write instead of a byte, and the byte it stands for.
struct ParamWord {
    const char* word;
    uint8_t byte;
};

struct ParamReference {
    const char* name;          // as written in sources: "LP_CUTOFF"
    ParamGroup group;
    const char* does;          // one sentence on what it does
    // What bytes above 100 do; null when they do nothing more than 100
    // (without a route scaling them, where the parameter has one).
    const char* aboveHundred;
    const ParamWord* words;    // the fixed words it takes (wordCount of them)
    uint32_t wordCount;
    const char* wordForm;      // words that follow a rule ("x1.44"); null when none
    // The effect kind (1 to 7) whose slot reads it; 0 for the voice's own.
    int32_t effectKind;
};

// The quantity a parameter's byte stands for, where it has one. A source may
// write the value in this unit's words instead of a byte.
enum ParamUnit : int32_t {
    UNIT_NONE,
    UNIT_GAIN,       // an amplitude factor, written in dB
    UNIT_HERTZ,      // written in Hz or kHz
    UNIT_SECONDS,    // written in ms or s
    UNIT_SEMITONES,  // written in st or ct
    UNIT_FACTOR,     // written as x0.5 or 50%
};

const uint32_t PARAM_LANDMARK_COUNT = 5;
extern const uint8_t PARAM_LANDMARK_BYTES[PARAM_LANDMARK_COUNT];

const ParamReference& paramReference(int param);
const char* paramGroupName(ParamGroup group);
// A byte's value in physical units, computed by the engine's code; "-" for
// parameters that have none (reserved, switches).
std::string paramValueText(int param, uint8_t byte);
ParamUnit paramUnit(int param);
// The words a unit is written in: "ms, s".
const char* paramUnitWords(ParamUnit unit);
// A byte's value in its parameter's unit (a gain factor, Hz, seconds,
// semitones or a factor), by the engine's own conversion. False where the
// byte stands for no value of it (off, never, no glide, unfiltered) and for
// parameters without a unit.
bool paramQuantity(int param, uint8_t byte, double& value);
// The whole reference as Markdown: one table per group.
std::string parameterReferenceText();
