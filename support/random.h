// The minimal-standard Park-Miller generator (multiplier 16807, modulus
// 2^31 - 1). States 1 .. 2^31 - 2 form its cycle; state 0 stays 0.
#pragma once
#include <cstdint>

struct Random {
    uint32_t state;

    uint32_t next();
    // next() as a float times 2^-31: in [2^-31, 1.0], never 0 for a live state.
    float nextUnit();
};
