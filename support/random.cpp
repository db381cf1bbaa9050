/*
 * Steps state to state * 16807 mod 2^31 - 1 with 32-bit products only, folding overflow back since
 * 2^31 leaves 1.
 */
#include "support/random.h"

uint32_t Random::next() {
    uint32_t lo = (state & 0xFFFFu) * 16807u;
    uint32_t hi = (state >> 16) * 16807u;
    lo = lo + ((hi & 0x7FFFu) << 16);
    lo = lo + (hi >> 15);
    state = (lo & 0x7FFFFFFFu) + (lo >> 31);
    return state;
}

float Random::nextUnit() { return float(next()) * 4.656613e-10f; }
