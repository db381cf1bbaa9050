// The containment scan written once over a lane type (see finite_scan.h):
// each lane ORs together the carries of its samples, and any lane's top bit
// stops the block. Only the files that instantiate kernels for one target
// include this, after their other headers; everything here has internal
// linkage.
#pragma once
#include <cstdint>

#include "synth/constants.h"
#include "synth/finite_scan.h"

namespace {

template <typename Lanes>
bool channelWithinBoundOn(const float* samples, uint32_t boundExponent) {
    using Ints = typename Lanes::Ints;
    static_assert(BLOCK_FRAMES % Lanes::WIDTH == 0, "whole vectors");
    const Ints exponent = Ints::splat(int32_t(FINITE_EXPONENT_MASK));
    const Ints addend = Ints::splat(int32_t(boundCarryAddend(boundExponent)));
    Ints carries = Ints::splat(0);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += Lanes::WIDTH) {
        carries = carries | ((Lanes::bitsOf(Lanes::loadAny(samples + i)) & exponent) + addend);
    }
    return Lanes::firstSetLane(carries) == Lanes::WIDTH;
}

}  // namespace
