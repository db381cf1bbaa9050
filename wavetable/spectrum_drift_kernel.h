// The drift stage's bins written once over a lane type: each bin's turn
// picks a real and a quadrature weight from the sine table, which multiply
// the bin's two values. Only the files that instantiate kernels for one
// target include this, after their other headers; everything here has
// internal linkage.
#pragma once
#include <cstdint>

#include "wavetable/spectrum_drift.h"
#include "wavetable/unison_oscillator.h"

namespace {

template <typename Lanes>
void driftBinsOn(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                 float depth, float timeScaled) {
    using Ints = typename Lanes::Ints;
    constexpr uint32_t W = Lanes::WIDTH;
    static_assert(SPECTRUM_BINS % W == 0 && W <= 16, "whole vectors");
    static const float FIRST_BINS[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Lanes one = Lanes::splat(1.0f);
    const Lanes depths = Lanes::splat(depth);
    const Lanes time = Lanes::splat(timeScaled);
    const Lanes binScale = Lanes::splat(0.001953125f);
    const Ints indexMask = Ints::splat(int32_t(DRIFT_INDEX_MASK));
    const Ints quadrature = Ints::splat(int32_t(DRIFT_QUADRATURE_OFFSET));
    const bool turning = depth != 0.0f;
    // Each lane's bin number as a float; adding W keeps it exact.
    Lanes bins = Lanes::loadAny(FIRST_BINS);
    for (uint32_t i = 0; i < SPECTRUM_BINS; i += W) {
        Ints turn = Ints::splat(0);
        if (turning) {
            turn = Lanes::roundToInts(((one - Lanes::loadAny(randomSine + i) * depths) * time) *
                                      (bins * binScale));
        }
        const Ints at = turn & indexMask;
        const Ints quadratureAt = (at + quadrature) & indexMask;
        // Real weight, quadrature weight, bin after bin.
        Lanes low, high;
        Lanes::interleave(Lanes::template gather<4>(sine, at), Lanes::template gather<4>(sine, quadratureAt),
                          &low, &high);
        Lanes::storeAny(drifted + 2 * i, low * Lanes::loadAny(spectrum + 2 * i));
        Lanes::storeAny(drifted + 2 * i + W, high * Lanes::loadAny(spectrum + 2 * i + W));
        bins = bins + Lanes::splat(float(W));
    }
}

}  // namespace
