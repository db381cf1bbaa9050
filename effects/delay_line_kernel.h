// The delay line's runs written once over a lane type of WIDTH lanes (see
// delay_line_runs.h for why the order of the stores and the delayed reads
// keeps every value). Only the files that instantiate kernels for one
// target include this, after their other headers; everything here has
// internal linkage.
#pragma once
#include <cstdint>

#include "effects/delay_line_runs.h"
#include "support/scalar_lanes.h"

namespace {

template <typename Lanes, bool RECIRCULATES, bool READS_AHEAD>
void runDelaySteps(const DelayRun& r) {
    constexpr uint32_t W = Lanes::WIDTH;
    const Lanes feedback = Lanes::splat(r.feedback);
    uint32_t n = 0;
    for (; n + W <= r.frames; n += W) {
        const Lanes x = Lanes::loadAny(r.channel + n);
        Lanes delayed;
        if (READS_AHEAD) delayed = Lanes::loadAny(r.delayed + n);
        const Lanes stored = RECIRCULATES ? Lanes::loadAny(r.written + n) + x : x;
        Lanes::storeAny(r.written + n, flushTiny(stored * feedback));
        if (!READS_AHEAD) delayed = Lanes::loadAny(r.delayed + n);
        Lanes::storeAny(r.channel + n, delayed + x);
    }
    if constexpr (W > 1) {
        if (n < r.frames) runDelaySteps<ScalarLanes, RECIRCULATES, READS_AHEAD>(r.after(n));
    }
}

template <typename Lanes>
void runDelayOn(const DelayRun& r) {
    if (r.recirculates) {
        r.readsAhead ? runDelaySteps<Lanes, true, true>(r) : runDelaySteps<Lanes, true, false>(r);
    } else {
        r.readsAhead ? runDelaySteps<Lanes, false, true>(r) : runDelaySteps<Lanes, false, false>(r);
    }
}

}  // namespace
