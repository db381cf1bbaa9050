// The voice filter group written once over a lane type of WIDTH lanes
// (support/kernel_lanes.h). Lane L of a pass is channel L % 2 of the pass's
// voice L / 2; a pass runs up to MOST_UNITS vectors side by side, whose
// chains overlap. WIDTH frames of each lane are read and written at once
// through a WIDTH x WIDTH transpose. Every lane does the single-voice
// filter's operations in its order. Only the files that instantiate
// kernels for one target include this, after their other headers;
// everything here has internal linkage.
#pragma once
#include <cstdint>

#include "support/memory.h"
#include "synth/constants.h"
#include "voice/voice_filter.h"
#include "voice/voice_filter_chain.h"
#include "voice/voice_filter_lanes.h"

namespace {

template <typename Lanes>
struct FilterUnit {
    static constexpr uint32_t W = Lanes::WIDTH;
    FilterChain<Lanes> chain;
    float* lanes[W];  // lane j's buffer

    static Lanes coefficients(VoiceFilter* const* f, uint32_t firstLane, float VoiceFilter::*field) {
        alignas(64) float values[W];
        for (uint32_t j = 0; j < W; ++j) values[j] = f[(firstLane + j) / 2]->*field;
        return Lanes::load(values);
    }
    static Lanes state(VoiceFilter* const* f, uint32_t firstLane, FilterLanes VoiceFilter::*field) {
        alignas(64) float values[W];
        for (uint32_t j = 0; j < W; ++j) values[j] = (f[(firstLane + j) / 2]->*field).lane[(firstLane + j) % 2];
        return Lanes::load(values);
    }

    void load(const FilterLaneVoices& v, uint32_t firstLane) {
        VoiceFilter* const* lp = v.lowpass;
        chain.k = coefficients(lp, firstLane, &VoiceFilter::lpK);
        chain.p = coefficients(lp, firstLane, &VoiceFilter::lpP);
        chain.r = coefficients(lp, firstLane, &VoiceFilter::lpR);
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < LOWPASS_FIELDS; ++n) {
            chain.*LOWPASS_CHAIN_STATE<Lanes>[n] = state(lp, firstLane, LOWPASS_STATE[n]);
        }
        VoiceFilter* const* hp = v.highpass;
        chain.a1 = coefficients(hp, firstLane, &VoiceFilter::hpA1);
        chain.a2 = coefficients(hp, firstLane, &VoiceFilter::hpA2);
        chain.b0 = coefficients(hp, firstLane, &VoiceFilter::hpB0);
        chain.b1 = coefficients(hp, firstLane, &VoiceFilter::hpB1);
        chain.b2 = coefficients(hp, firstLane, &VoiceFilter::hpB2);
        #pragma GCC unroll 8
        for (uint32_t n = 0; n < HIGHPASS_FIELDS; ++n) {
            chain.*HIGHPASS_CHAIN_STATE<Lanes>[n] = state(hp, firstLane, HIGHPASS_STATE[n]);
        }
        for (uint32_t j = 0; j < W; ++j) {
            const uint32_t lane = firstLane + j;
            lanes[j] = lane % 2 == 0 ? v.left[lane / 2] : v.right[lane / 2];
        }
    }
};

template <typename Lanes, bool LOWPASS, bool HIGHPASS, uint32_t UNITS>
void filterUnits(const FilterLaneVoices& v) {
    constexpr uint32_t W = Lanes::WIDTH;
    FilterUnit<Lanes> units[UNITS];
    for (uint32_t q = 0; q < UNITS; ++q) units[q].load(v, q * W);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += W) {
        Lanes frames[UNITS][W];
        #pragma GCC unroll 16
        for (uint32_t q = 0; q < UNITS; ++q) {
            #pragma GCC unroll 16
            for (uint32_t j = 0; j < W; ++j) frames[q][j] = Lanes::loadAny(units[q].lanes[j] + i);
            Lanes::transpose(frames[q]);
        }
        for (uint32_t f = 0; f < W; ++f) {
            #pragma GCC unroll 16
            for (uint32_t q = 0; q < UNITS; ++q) {
                frames[q][f] = units[q].chain.template step<LOWPASS, HIGHPASS>(frames[q][f]);
            }
        }
        #pragma GCC unroll 16
        for (uint32_t q = 0; q < UNITS; ++q) {
            Lanes::transpose(frames[q]);
            #pragma GCC unroll 16
            for (uint32_t j = 0; j < W; ++j) Lanes::storeAny(units[q].lanes[j] + i, frames[q][j]);
        }
    }
    // Field n of lane L at lanes[n][L].
    alignas(64) float lanes[LOWPASS_FIELDS][UNITS * W];
    // The chain's fields are named here rather than read through its state
    // tables: through the tables GCC 12 gives the SSE2 pass 4 % more
    // instructions.
    if (LOWPASS) {
        for (uint32_t q = 0; q < UNITS; ++q) {
            const Lanes fields[LOWPASS_FIELDS] = {units[q].chain.prevIn, units[q].chain.s1, units[q].chain.s2,
                                                  units[q].chain.s3, units[q].chain.s4};
            for (uint32_t n = 0; n < LOWPASS_FIELDS; ++n) Lanes::store(lanes[n] + q * W, fields[n]);
        }
        handBackGroupedState(v.lowpass, v.count, FILTER_LOWPASS, lanes[0], UNITS * W);
    }
    if (HIGHPASS) {
        for (uint32_t q = 0; q < UNITS; ++q) {
            const Lanes fields[HIGHPASS_FIELDS] = {units[q].chain.in1, units[q].chain.in2, units[q].chain.out1,
                                                   units[q].chain.out2};
            for (uint32_t n = 0; n < HIGHPASS_FIELDS; ++n) Lanes::store(lanes[n] + q * W, fields[n]);
        }
        handBackGroupedState(v.highpass, v.count, FILTER_HIGHPASS, lanes[0], UNITS * W);
    }
}

// A pass of `units` vectors (1 .. UNITS), with the group's stages.
template <typename Lanes, uint32_t UNITS>
void filterPass(const FilterGroup& g, const FilterLaneVoices& v, uint32_t units) {
    if constexpr (UNITS > 1) {
        if (units < UNITS) {
            filterPass<Lanes, UNITS - 1>(g, v, units);
            return;
        }
    }
    if (g.runsLowpass && g.runsHighpass) {
        filterUnits<Lanes, true, true, UNITS>(v);
    } else if (g.runsLowpass) {
        filterUnits<Lanes, true, false, UNITS>(v);
    } else if (g.runsHighpass) {
        filterUnits<Lanes, false, true, UNITS>(v);
    }
}

// Each voice of the group through its lowpass, then its highpass (the
// stages the group runs), as VoiceFilter::process does one at a time, in
// passes of up to MOST_UNITS vectors. One vector's chain takes nearly as
// long as two or three side by side, so the voices are spread evenly over
// as few passes as hold them: sixteen voices in eight lanes go as two
// passes of eight, not twelve and four.
template <typename Lanes, uint32_t MOST_UNITS>
void processFilterGroupOn(const FilterGroup& g) {
    constexpr uint32_t W = Lanes::WIDTH;
    constexpr uint32_t VOICES_PER_UNIT = W >= 2 ? W / 2 : 1;
    constexpr uint32_t MOST_VOICES = W >= 2 ? MOST_UNITS * VOICES_PER_UNIT : MOST_UNITS / 2;
    static_assert(MOST_VOICES >= 1 && MOST_VOICES <= FILTER_PASS_VOICES, "a pass holds its voices");
    alignas(64) VoiceFilter idleFilter;
    alignas(64) float idleBlock[BLOCK_FRAMES];
    bool idleReady = false;
    for (uint32_t first = 0; first < g.count;) {
        const uint32_t left = g.count - first;
        const uint32_t passes = (left + MOST_VOICES - 1) / MOST_VOICES;
        uint32_t take = (left + passes - 1) / passes;
        take = (take + VOICES_PER_UNIT - 1) / VOICES_PER_UNIT * VOICES_PER_UNIT;
        take = take < left ? take : left;
        const uint32_t units = (2 * take + W - 1) / W;
        const uint32_t slots = (units * W + 1) / 2;
        if (slots > take && !idleReady) {
            zeroMemory(&idleFilter, sizeof idleFilter);
            zeroMemory(idleBlock, sizeof idleBlock);
            idleReady = true;
        }
        filterPass<Lanes, MOST_UNITS>(g, laneVoices(g, first, take, slots, {&idleFilter, idleBlock}), units);
        first += take;
    }
}

}  // namespace
