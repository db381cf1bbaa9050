// The transform's butterfly stages written once over a lane type whose
// pairs of lanes hold complex values, with a four-lane stereo type (see
// support/kernel_lanes.h) for the narrow first stages: SseLanes or
// WasmLanes on a four-lane path, FourScalarLanes on the plain one. Only the
// files that instantiate kernels for one target include this, after their
// other headers; everything here has internal linkage.
#pragma once
#include <cstdint>

#include "support/kernel_lanes.h"
#include "wavetable/inverse_fft.h"

namespace {

// A stage with `span` floats (Lanes::WIDTH or more) between the halves of
// each butterfly: each complex pair of lanes takes its own twiddle.
template <typename Lanes>
void laterFftStage(float* data, const float* twiddles, uint32_t span) {
    constexpr uint32_t W = Lanes::WIDTH;
    static const float ALTERNATE_SIGNS[16] = {-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1};
    static_assert(W <= 16, "the signs reach");
    const Lanes signs = Lanes::loadAny(ALTERNATE_SIGNS);
    const uint32_t step = 2 * span;
    for (uint32_t m = 0; m < span; m += W) {
        // (wr, wr) and (-wi, wi) for each complex pair of lanes; -1 times wi
        // is -wi, and tr = re*wr + im*(-wi) the same number as re*wr - im*wi.
        const Lanes w = Lanes::loadAny(twiddles + m);
        const Lanes twiddleLanes = w.evenLanesTwice();
        const Lanes crossedLanes = w.oddLanesTwice() * signs;
        for (uint32_t i = m; i < FFT_FLOATS; i += step) {
            const uint32_t j = i + span;
            const Lanes upper = Lanes::loadAny(&data[j]);
            const Lanes t = upper * twiddleLanes + upper.swappedPairs() * crossedLanes;
            const Lanes lower = Lanes::loadAny(&data[i]);
            Lanes::storeAny(&data[j], lower - t);
            Lanes::storeAny(&data[i], lower + t);
        }
    }
}

// The stages after the bit reversal: the first (its one twiddle is 1 + 0i)
// a complex value at a time in a four-lane stereo type, the stages whose
// span is narrower than Lanes in that type too, two values to a vector, and
// the rest over Lanes.
template <typename Lanes, typename Quad>
void inverseFftStagesOn(float* data, const float* twiddleValues) {
    static_assert(givesComplexPairs<Lanes>() && givesStereoLanes<Quad>());
    for (uint32_t i = 0; i < FFT_FLOATS; i += 4) {
        Quad upper = Quad::loadPair(&data[i + 2]);
        Quad t = upper * Quad::splat(1.0f) + upper.swappedPair() * Quad::set(-0.0f, 0.0f, 0.0f, 0.0f);
        Quad lower = Quad::loadPair(&data[i]);
        Quad::storePair(&data[i + 2], lower - t);
        Quad::storePair(&data[i], lower + t);
    }
    for (uint32_t span = 4; span < FFT_FLOATS; span *= 2) {
        const float* twiddles = twiddleValues + 2 * (span / 2 - 1);
        if (span < Lanes::WIDTH) {
            laterFftStage<Quad>(data, twiddles, span);
        } else {
            laterFftStage<Lanes>(data, twiddles, span);
        }
    }
}

}  // namespace
