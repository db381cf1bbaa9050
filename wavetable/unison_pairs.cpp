#include "wavetable/unison_pairs.h"

#include "support/avx2_build.h"
#include "support/float_lanes.h"
#include "synth/constants.h"
#include "wavetable/unison_batch.h"
#include "wavetable/unison_oscillator.h"

// One cycle spans table entries 0 .. 511.
static const float PHASE_TO_INDEX = 511.0f;
static const uint32_t TABLE_INDEX_MASK = WAVETABLE_SIZE - 1;
// From here on a float phase has no fraction left and subtracting 1 does
// nothing.
static const float PHASE_WHOLE = 16777216.0f;

// The phase minus as many whole cycles as bring it into (0, 1], for a phase
// above 1 after one subtraction; each subtraction of 1 is exact, so this is
// the same number repeated subtraction reaches, without looping for ever on
// a phase too large to have a fraction.
static float wrapLargePhase(float phase) {
    if (!(phase < PHASE_WHOLE)) return 1.0f;
    float whole = float(int32_t(phase));
    if (whole == phase) whole = whole - 1.0f;
    return phase - whole;
}

float wrapPhase(float phase) {
    if (phase > 1.0f) {
        phase = phase - 1.0f;
        if (phase > 1.0f) phase = wrapLargePhase(phase);
    }
    return phase;
}

// One pair over the block, the left and the right channel in lanes 0 and 1
// (the upper two lanes idle at 0).
template <typename Lanes>
static void renderOnePair(const float* __restrict table, float* __restrict outLeft,
                          float* __restrict outRight, float* phases, float stepLeft,
                          float stepRight, float drive, float leftGain, float rightGain) {
    const Lanes one = Lanes::splat(1.0f);
    const Lanes minusOne = Lanes::splat(-1.0f);
    const Lanes toIndex = Lanes::splat(PHASE_TO_INDEX);
    const Lanes driveGain = Lanes::splat(drive);
    const Lanes gains = Lanes::pair(leftGain, rightGain);
    const Lanes steps = Lanes::pair(stepLeft, stepRight);
    Lanes phase = Lanes::pair(phases[0], phases[1]);
    for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
        int32_t nearestLeft, nearestRight;
        Lanes::roundPairToInt(phase * toIndex, &nearestLeft, &nearestRight);
        uint32_t indexLeft = uint32_t(nearestLeft) & TABLE_INDEX_MASK;
        uint32_t indexRight = uint32_t(nearestRight) & TABLE_INDEX_MASK;
        Lanes sample = Lanes::pair(table[2 * indexLeft], table[2 * indexRight]);
        // The minimum with 1, then the maximum with -1; an unordered lane
        // gives the bound, so NaN comes out as +1.
        sample = lanesMax(lanesMin(sample * driveGain, one), minusOne) * gains;
        const Lanes out = Lanes::pair(outLeft[t], outRight[t]) + sample;
        outLeft[t] = out.lane0();
        outRight[t] = out.lane1();

        phase = steps + phase;
        if (anyGreater(phase, one)) {
            // Subtracting 0 leaves the other lane exactly as it was.
            phase = phase - whereGreater(phase, one, one);
            if (anyGreater(phase, one)) {
                phase = Lanes::pair(wrapPhase(phase.lane0()), wrapPhase(phase.lane1()));
            }
        }
    }
    phases[0] = phase.lane0();
    phases[1] = phase.lane1();
}

void renderUnisonPairsPlain(const UnisonPairs& u) {
    for (uint32_t p = 0; p < u.count; ++p) {
        renderOnePair<PlainLanes>(u.table, u.outLeft, u.outRight, &u.phases[2 * p], u.stepsLeft[p],
                                  u.stepsRight[p], u.drive, u.leftGain, u.rightGain);
    }
}

#if defined(__SSE2__)
static const uint32_t CHUNK_FRAMES = 4;
static const uint32_t MOST_GROUPS = (MAX_UNISON_PAIRS + 3) / 4;

// The phases of half a group after a step: a lane above 1 loses one cycle
// (subtracting 0 leaves the others exactly as they were), and in the rare
// case that is not enough, each lane is wrapped on its own.
static __m128 stepPhases(__m128 phase, __m128 steps, __m128 one) {
    phase = _mm_add_ps(steps, phase);
    const __m128 above = _mm_cmpgt_ps(phase, one);
    if (!_mm_movemask_ps(above)) return phase;
    phase = _mm_sub_ps(phase, _mm_and_ps(above, one));
    if (_mm_movemask_ps(_mm_cmpgt_ps(phase, one))) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, phase);
        for (float& lane : lanes) lane = wrapPhase(lane);
        phase = _mm_load_ps(lanes);
    }
    return phase;
}

// Each packed group as two halves of two pairs, an SSE2 vector each (left
// and right of a pair in neighbouring lanes), one half after the other over
// the whole block: a voice whose pairs straddle two halves still takes them
// in pair order in every frame. Four frames of a half are made, turned by a
// 4 x 4 transpose and added to the channels four frames at a time.
static void renderGroupsSse2(const float* base, UnisonLaneGroup* groups, uint32_t groupCount) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 toIndex = _mm_set1_ps(PHASE_TO_INDEX);
    const __m128i mask = _mm_set1_epi32(int32_t(TABLE_INDEX_MASK));
    for (uint32_t n = 0; n < groupCount; ++n) {
        UnisonLaneGroup& g = groups[n];
        for (uint32_t half = 0; 2 * half < g.pairs; ++half) {
            const uint32_t lane = 4 * half;
            const uint32_t pairs = g.pairs - 2 * half < 2 ? g.pairs - 2 * half : 2;
            const __m128 steps = _mm_load_ps(g.steps + lane);
            const __m128 driveGain = _mm_load_ps(g.drives + lane);
            const __m128 gains = _mm_load_ps(g.gains + lane);
            const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(g.tableOffsets + lane));
            __m128 ph = _mm_load_ps(g.phases + lane);
            for (uint32_t t = 0; t < BLOCK_FRAMES; t += CHUNK_FRAMES) {
                __m128 samples[CHUNK_FRAMES];
                for (uint32_t k = 0; k < CHUNK_FRAMES; ++k) {
                    alignas(16) int32_t entry[4];
                    const __m128i nearest = _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(ph, toIndex)), mask);
                    _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_add_epi32(nearest, offsets));
                    // Entry n of a table sits at float 2n.
                    const __m128 s = _mm_setr_ps(base[2 * int64_t(entry[0])], base[2 * int64_t(entry[1])],
                                                 base[2 * int64_t(entry[2])], base[2 * int64_t(entry[3])]);
                    // The minimum with 1, then the maximum with -1; an
                    // unordered lane gives the bound, so NaN comes out as +1.
                    samples[k] = _mm_mul_ps(_mm_max_ps(_mm_min_ps(_mm_mul_ps(s, driveGain), one), minusOne), gains);
                    ph = stepPhases(ph, steps, one);
                }
                _MM_TRANSPOSE4_PS(samples[0], samples[1], samples[2], samples[3]);
                for (uint32_t slot = 0; slot < pairs; ++slot) {
                    float* left = g.outLeft[2 * half + slot] + t;
                    float* right = g.outRight[2 * half + slot] + t;
                    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), samples[2 * slot]));
                    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), samples[2 * slot + 1]));
                }
            }
            _mm_store_ps(g.phases + lane, ph);
        }
        for (uint32_t lane = 0; lane < 2 * g.pairs; ++lane) *g.phaseHomes[lane] = g.phases[lane];
    }
}

void renderUnisonPairsSse2(const UnisonPairs& u) {
    UnisonLaneGroup groups[MOST_GROUPS];
    renderUnisonPacked(&u, 1, groups, renderGroupsSse2);
}

void renderUnisonBatchSse2(UnisonBatch& batch) {
    renderUnisonPacked(batch.jobs, batch.count, batch.groups, renderGroupsSse2);
}
#else
void renderUnisonPairsSse2(const UnisonPairs& u) { renderUnisonPairsPlain(u); }
void renderUnisonBatchSse2(UnisonBatch& batch) {
    for (uint32_t n = 0; n < batch.count; ++n) renderUnisonPairsPlain(batch.jobs[n]);
}
#endif

void renderUnisonPairs(const UnisonPairs& pairs, SimdPath path) {
    if (path == SIMD_AVX2) {
        renderUnisonPairsAvx2(pairs);
    } else if (path == SIMD_SSE2) {
        renderUnisonPairsSse2(pairs);
    } else {
        renderUnisonPairsPlain(pairs);
    }
}
