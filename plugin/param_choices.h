// The parameters whose bytes choose among named things (a route's source
// and target, an effect kind, an LFO shape, the octave) and a byte that
// makes each choice, for the ports' scale points.
#pragma once
#include <cstdint>

struct ParamChoice {
    uint8_t byte;
    const char* label;
};

struct ParamChoices {
    const ParamChoice* choices;
    uint32_t count;
};

// count 0 for a parameter that measures rather than chooses.
ParamChoices choicesOfParam(uint32_t param);
