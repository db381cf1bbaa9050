#include "synth/finite_scan.h"

#include <cstdint>
#include <cstring>

#include "synth/constants.h"

// A sample is infinite or NaN exactly when its exponent field is all ones.
// Adding one to the exponent then carries into the sign bit, which no finite
// sample's exponent reaches; OR-ing the sums keeps any such carry.
static const uint32_t EXPONENT_MASK = 0x7F800000u;
static const uint32_t EXPONENT_ONE = 0x00800000u;
static const uint32_t CARRY_BIT = 0x80000000u;

bool channelIsFinite(const float* __restrict samples) {
    uint32_t carries = 0;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        carries |= (bits & EXPONENT_MASK) + EXPONENT_ONE;
    }
    return (carries & CARRY_BIT) == 0;
}

bool blockIsFinite(StereoBuffer block) {
    return channelIsFinite(block.left) && channelIsFinite(block.right);
}
