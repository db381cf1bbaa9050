// The transform's butterfly stages written once over a four-lane stereo
// type (see support/kernel_lanes.h): two butterflies to a vector, SseLanes
// or WasmLanes on a vector path, FourScalarLanes on the plain one. Only the
// files that instantiate kernels for one target include this, after their
// other headers; everything here has internal linkage.
#pragma once
#include <cstdint>

#include "wavetable/inverse_fft.h"

namespace {

template <typename Lanes>
void inverseFftStagesOn(float* data, const float* twiddleValues) {
    // The first stage's one twiddle is 1 + 0i: a single complex per vector.
    for (uint32_t i = 0; i < FFT_FLOATS; i += 4) {
        Lanes upper = Lanes::loadPair(&data[i + 2]);
        Lanes t = upper * Lanes::splat(1.0f) + upper.swappedPair() * Lanes::set(-0.0f, 0.0f, 0.0f, 0.0f);
        Lanes lower = Lanes::loadPair(&data[i]);
        Lanes::storePair(&data[i + 2], lower - t);
        Lanes::storePair(&data[i], lower + t);
    }

    // Later stages take two neighbouring twiddles at once: lanes 0-1 hold
    // one complex value, lanes 2-3 the next, each with its own twiddle.
    uint32_t span = 4;
    for (uint32_t stage = 1; stage < FFT_STAGES; ++stage) {
        uint32_t step = 2 * span;
        const float* twiddles = twiddleValues + 2 * (span / 2 - 1);
        for (uint32_t m = 0; m < span; m += 4) {
            const float* w = twiddles + m;
            // tr = re*wr + im*(-wi) is the same number as re*wr - im*wi.
            const Lanes twiddle = Lanes::set(w[0], w[0], w[2], w[2]);
            const Lanes crossed = Lanes::set(-w[1], w[1], -w[3], w[3]);
            for (uint32_t i = m; i < FFT_FLOATS; i += step) {
                uint32_t j = i + span;
                Lanes upper = Lanes::load(&data[j]);
                Lanes t = upper * twiddle + upper.swappedPairs() * crossed;
                Lanes lower = Lanes::load(&data[i]);
                Lanes::store(&data[j], lower - t);
                Lanes::store(&data[i], lower + t);
            }
        }
        span = step;
    }
}

}  // namespace
