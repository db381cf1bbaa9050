// The equaliser's pass written once over a four-lane stereo type (see
// support/kernel_lanes.h): SseLanes or WasmLanes on a vector path,
// FourScalarLanes on the plain one. Only the files that instantiate kernels
// for one target include this, after their other headers; everything here
// has internal linkage.
#pragma once
#include <cstdint>

#include "effects/equaliser.h"
#include "support/float_mode.h"

namespace {

template <typename Lanes>
void processEqualiserOn(Equaliser& eq, const EqualiserSettings& settings, StereoBuffer buffer,
                        uint32_t frames) {
    const Lanes lowGain = Lanes::splat(settings.lowGain);
    const Lanes midGain = Lanes::splat(settings.midGain);
    const Lanes highGain = Lanes::splat(settings.highGain);
    // The low and the high splitter run side by side: lanes 0 and 1 hold the
    // low poles (left, right), lanes 2 and 3 the high ones, each lane doing
    // its own splitter's scalar steps.
    const float low = settings.lowCoefficient;
    const float high = settings.highCoefficient;
    const Lanes coefficient = Lanes::set(low, low, high, high);

    Lanes poles[EQ_POLES], history[EQ_HISTORY];
    for (uint32_t k = 0; k < EQ_POLES; ++k) {
        poles[k] = Lanes::set(eq.lowPoles[k][0], eq.lowPoles[k][1], eq.highPoles[k][0], eq.highPoles[k][1]);
    }
    for (uint32_t k = 0; k < EQ_HISTORY; ++k) history[k] = Lanes::load(eq.history[k]);

    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    for (uint32_t n = 0; n < frames; ++n) {
        Lanes s = Lanes::pairTwice(left[n], right[n]);
        poles[0] = (s - poles[0]) * coefficient + poles[0];
        // Unrolled, the poles stay in registers from frame to frame.
#pragma GCC unroll 4
        for (uint32_t k = 1; k < EQ_POLES; ++k) {
            poles[k] = (poles[k - 1] - poles[k]) * coefficient + poles[k];
        }
        // Lanes 0 and 1 carry the output; what lanes 2 and 3 compute is dropped.
        Lanes lowBand = poles[EQ_POLES - 1];
        Lanes highBand = history[2] - poles[EQ_POLES - 1].upperPair();
        Lanes midBand = history[2] - (highBand + lowBand);
        history[2] = history[1];
        history[1] = history[0];
        history[0] = s;
        Lanes out = (lowBand * lowGain + midBand * midGain) + highBand * highGain;
        left[n] = out.lane0();
        right[n] = out.lane1();
    }

    // The stored vectors keep lanes 2 and 3 at zero. The poles are settled:
    // where no flush-to-zero mode stops a decaying pole at zero, it would
    // run through subnormal numbers for as long as the input is silent.
    for (uint32_t k = 0; k < EQ_POLES; ++k) {
        Lanes::storePair(eq.lowPoles[k], poles[k]);
        Lanes::storePair(eq.highPoles[k], poles[k].upperPair());
        for (uint32_t channel = 0; channel < 2; ++channel) {
            eq.lowPoles[k][channel] = settleTiny(eq.lowPoles[k][channel]);
            eq.highPoles[k][channel] = settleTiny(eq.highPoles[k][channel]);
        }
    }
    for (uint32_t k = 0; k < EQ_HISTORY; ++k) Lanes::storePair(eq.history[k], history[k]);
}

}  // namespace
