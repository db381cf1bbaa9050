#include "synth/finite_scan.h"

#include <cstring>

#include "synth/constants.h"
#include "synth/kernel_table.h"

bool channelIsFinitePlain(const float* __restrict samples) {
    uint32_t carries = 0;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        carries |= (bits & FINITE_EXPONENT_MASK) + FINITE_EXPONENT_ONE;
    }
    return (carries & FINITE_CARRY_BIT) == 0;
}

bool channelIsFinite(const float* samples) {
    return kernels().channelIsFinite(samples);
}

bool blockIsFinite(StereoBuffer block) {
    return channelIsFinite(block.left) && channelIsFinite(block.right);
}
