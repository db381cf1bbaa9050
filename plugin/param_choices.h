// The parameters whose bytes choose among named things (a route's source
// and target, an effect kind, an LFO shape, a switch, the octave) and the
// byte that makes each choice: the byte a source's word compiles to. The
// plugin lists them as the port's only values.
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
