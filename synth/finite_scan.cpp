#include "synth/finite_scan.h"

#include <cstring>

#include "synth/constants.h"
#include "synth/kernel_table.h"

bool channelWithinBoundPlain(const float* __restrict samples, uint32_t boundExponent) {
    const uint32_t addend = boundCarryAddend(boundExponent);
    uint32_t carries = 0;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        carries |= (bits & FINITE_EXPONENT_MASK) + addend;
    }
    return (carries & FINITE_CARRY_BIT) == 0;
}

bool channelWithinBound(const float* samples, uint32_t boundExponent) {
    return kernels().channelWithinBound(samples, boundExponent);
}

bool blockWithinBound(StereoBuffer block, uint32_t boundExponent) {
    return channelWithinBound(block.left, boundExponent) &&
           channelWithinBound(block.right, boundExponent);
}

bool blockIsFinite(StereoBuffer block) { return blockWithinBound(block, NON_FINITE_EXPONENT); }
