// The packed unison groups (wavetable/unison_batch.h) written once over a
// lane type of up to eight lanes. A group's eight lanes (left and right of
// a pair in lanes 2n and 2n + 1) run WIDTH at a time, one run of lanes
// after another over the whole block, so a voice whose pairs straddle two
// runs still takes them in pair order in every frame. WIDTH frames of a
// run are made, turned by a WIDTH x WIDTH transpose so that each lane
// becomes WIDTH frames of one pair's channel, and added to the channels
// WIDTH frames at a time: the same sums as frame by frame. Only the files
// that instantiate kernels for one target include this, after their other
// headers; everything here has internal linkage.
#pragma once
#include <cstdint>

#include "synth/constants.h"
#include "wavetable/unison_batch.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_pairs.h"

namespace {

const float UNISON_PHASE_TO_INDEX = 511.0f;
const uint32_t UNISON_GROUP_LANES = 8;
const uint32_t UNISON_MOST_GROUPS = (MAX_UNISON_PAIRS + 3) / 4;

// The phases after a step: a lane above 1 loses one cycle (subtracting 0
// leaves the others exactly as they were), and in the rare case that is
// not enough, each lane is wrapped on its own. The test before the
// subtraction is taken by the branch predictor, so most frames wait only
// for the addition.
template <typename Lanes>
[[gnu::always_inline]] inline Lanes stepUnisonPhases(Lanes phase, Lanes steps, Lanes one) {
    phase = steps + phase;
    if (!anyGreater(phase, one)) return phase;
    phase = phase - whereGreater(phase, one, one);
    if (anyGreater(phase, one)) {
        alignas(64) float lanes[Lanes::WIDTH];
        Lanes::store(lanes, phase);
        for (float& lane : lanes) lane = wrapPhase(lane);
        phase = Lanes::load(lanes);
    }
    return phase;
}

// `base` is the table every lane's offset counts from.
template <typename Lanes>
void renderUnisonGroupsOn(const float* base, UnisonLaneGroup* groups, uint32_t groupCount) {
    constexpr uint32_t W = Lanes::WIDTH;
    static_assert(UNISON_GROUP_LANES % W == 0, "a group's lanes run in whole vectors");
    using Ints = typename Lanes::Ints;
    const Lanes one = Lanes::splat(1.0f);
    const Lanes minusOne = Lanes::splat(-1.0f);
    const Lanes toIndex = Lanes::splat(UNISON_PHASE_TO_INDEX);
    const Ints mask = Ints::splat(int32_t(WAVETABLE_SIZE - 1));
    for (uint32_t n = 0; n < groupCount; ++n) {
        UnisonLaneGroup& g = groups[n];
        for (uint32_t first = 0; first < 2 * g.pairs; first += W) {
            const Lanes steps = Lanes::load(g.steps + first);
            const Lanes driveGain = Lanes::load(g.drives + first);
            const Lanes gains = Lanes::load(g.gains + first);
            const Ints offsets = Ints::load(g.tableOffsets + first);
            Lanes phase = Lanes::load(g.phases + first);
            const uint32_t lanes = 2 * g.pairs - first < W ? 2 * g.pairs - first : W;
            for (uint32_t t = 0; t < BLOCK_FRAMES; t += W) {
                Lanes samples[W];
                #pragma GCC unroll 16
                for (uint32_t k = 0; k < W; ++k) {
                    const Ints nearest = Lanes::roundToInts(phase * toIndex) & mask;
                    // Entry n of a table sits at float 2n: eight bytes apart.
                    const Lanes s = Lanes::template gather<8>(base, nearest + offsets);
                    // The minimum with 1, then the maximum with -1; an
                    // unordered lane gives the bound, so NaN comes out as +1.
                    samples[k] = lanesMax(lanesMin(s * driveGain, one), minusOne) * gains;
                    phase = stepUnisonPhases(phase, steps, one);
                }
                Lanes::transpose(samples);
                for (uint32_t j = 0; j < lanes; ++j) {
                    const uint32_t lane = first + j;
                    float* out = (lane % 2 == 0 ? g.outLeft : g.outRight)[lane / 2] + t;
                    Lanes::storeAny(out, Lanes::loadAny(out) + samples[j]);
                }
            }
            Lanes::store(g.phases + first, phase);
        }
        for (uint32_t lane = 0; lane < 2 * g.pairs; ++lane) *g.phaseHomes[lane] = g.phases[lane];
    }
}

template <typename Lanes>
void renderUnisonPairsOn(const UnisonPairs& u) {
    UnisonLaneGroup groups[UNISON_MOST_GROUPS];
    renderUnisonPacked(&u, 1, groups, renderUnisonGroupsOn<Lanes>);
}

template <typename Lanes>
void renderUnisonBatchOn(UnisonBatch& batch) {
    renderUnisonPacked(batch.jobs, batch.count, batch.groups, renderUnisonGroupsOn<Lanes>);
}

}  // namespace
