#include "plugin/param_choices.h"

#include "effects/effect_registry.h"
#include "synth/param_id.h"

// Sources: round(4 v).
static const ParamChoice SOURCES[] = {
    {0, "none"}, {25, "LFO 1"}, {50, "LFO 2"}, {75, "envelope 1"}, {100, "envelope 2"},
};

// Targets: round(16 v); key 6 and keys above 16 are read by nothing.
static const ParamChoice TARGETS[] = {
    {0, "none"},
    {6, "spectrum bandwidth"},
    {12, "spectrum damping"},
    {19, "spectrum harmonics"},
    {25, "oscillator volume"},
    {31, "oscillator frequency"},
    {44, "oscillator detune"},
    {50, "unison spread"},
    {56, "oscillator drive"},
    {62, "noise amount"},
    {69, "lowpass cutoff"},
    {75, "lowpass resonance"},
    {81, "highpass cutoff"},
    {88, "highpass resonance"},
    {94, "envelope 1 decay"},
    {100, "envelope 2 decay"},
};

// Effect kinds: round(10 v); from byte 75 on there is none. Labels from the kinds' rows.
struct EffectChoiceList {
    ParamChoice choices[EFFECT_KIND_COUNT];
};
static EffectChoiceList effectChoiceList() {
    EffectChoiceList list;
    for (int32_t kind = 0; kind < EFFECT_KIND_COUNT; ++kind) {
        list.choices[kind] = {effectKindByte(kind), EFFECT_KINDS[kind].label};
    }
    return list;
}
// The rows are constant data, ready before this runs.
static const EffectChoiceList EFFECT_CHOICE_LIST = effectChoiceList();
static const ParamChoice (&EFFECTS)[EFFECT_KIND_COUNT] = EFFECT_CHOICE_LIST.choices;

// LFO shapes: bytes 0-20, 21-40, 41-60, 61-80, 81 and up; each named by the
// byte a source's word for it compiles to.
static const ParamChoice SHAPES[] = {
    {0, "sine"}, {25, "rising ramp"}, {50, "falling ramp"}, {75, "square"}, {100, "random steps"},
};

// Switches: on from byte 51.
static const ParamChoice SWITCHES[] = {{0, "off"}, {100, "on"}};

// Octave factors 16 down to 1/16: round(8 v).
static const ParamChoice OCTAVES[] = {
    {0, "4 octaves up"},     {12, "3 octaves up"},   {25, "2 octaves up"},
    {38, "1 octave up"},     {50, "as played"},      {62, "1 octave down"},
    {75, "2 octaves down"},  {88, "3 octaves down"}, {100, "4 octaves down"},
};

template <uint32_t N>
static ParamChoices listOf(const ParamChoice (&choices)[N]) {
    return {choices, N};
}

ParamChoices choicesOfParam(uint32_t param) {
    if (param >= ROUTE0_SOURCE && param <= ROUTE9_TARGET) {
        uint32_t field = (param - ROUTE0_SOURCE) % 3;
        if (field == 0) return listOf(SOURCES);
        if (field == 2) return listOf(TARGETS);
        return {nullptr, 0};
    }
    if (param >= EFFECT_KIND_0 && param <= EFFECT_KIND_9) return listOf(EFFECTS);
    if (param == LFO1_SHAPE || param == LFO2_SHAPE) return listOf(SHAPES);
    if (param == LP_ON || param == HP_ON || param == LFO1_RETRIGGER || param == LFO2_RETRIGGER) return listOf(SWITCHES);
    if (param == OSC_OCTAVE) return listOf(OCTAVES);
    return {nullptr, 0};
}
