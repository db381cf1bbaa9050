#include "wavetable/unison_pairs.h"

#include "support/avx2_build.h"
#include "support/float_lanes.h"
#include "synth/constants.h"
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
// Two pairs at a time: left and right of the first in lanes 0 and 1, of the
// second in lanes 2 and 3 (idle at 0 when the count is odd).
static void renderTwoPairs(const UnisonPairs& u, uint32_t first, uint32_t count) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 toIndex = _mm_set1_ps(PHASE_TO_INDEX);
    const __m128 driveGain = _mm_set1_ps(u.drive);
    const __m128i mask = _mm_set1_epi32(int32_t(TABLE_INDEX_MASK));
    const bool two = count == 2;
    const __m128 gains = _mm_setr_ps(u.leftGain, u.rightGain, u.leftGain, u.rightGain);
    const __m128 steps = _mm_setr_ps(u.stepsLeft[first], u.stepsRight[first],
                                     two ? u.stepsLeft[first + 1] : 0.0f,
                                     two ? u.stepsRight[first + 1] : 0.0f);
    float* phases = &u.phases[2 * first];
    __m128 phase = _mm_setr_ps(phases[0], phases[1], two ? phases[2] : 0.0f, two ? phases[3] : 0.0f);
    const float* __restrict table = u.table;
    float* __restrict outLeft = u.outLeft;
    float* __restrict outRight = u.outRight;
    alignas(16) int32_t index[4];
    alignas(16) float sample[4];
    for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
        __m128i nearest = _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(phase, toIndex)), mask);
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_slli_epi32(nearest, 1));
        __m128 s = _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
        s = _mm_mul_ps(_mm_max_ps(_mm_min_ps(_mm_mul_ps(s, driveGain), one), minusOne), gains);
        _mm_store_ps(sample, s);
        float left = outLeft[t] + sample[0];
        float right = outRight[t] + sample[1];
        if (two) {
            left = left + sample[2];
            right = right + sample[3];
        }
        outLeft[t] = left;
        outRight[t] = right;

        phase = _mm_add_ps(steps, phase);
        if (_mm_movemask_ps(_mm_cmpgt_ps(phase, one))) {
            phase = _mm_sub_ps(phase, _mm_and_ps(_mm_cmpgt_ps(phase, one), one));
            if (_mm_movemask_ps(_mm_cmpgt_ps(phase, one))) {
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, phase);
                for (float& lane : lanes) lane = wrapPhase(lane);
                phase = _mm_load_ps(lanes);
            }
        }
    }
    alignas(16) float last[4];
    _mm_store_ps(last, phase);
    for (uint32_t n = 0; n < 2 * count; ++n) phases[n] = last[n];
}

void renderUnisonPairsSse2(const UnisonPairs& u) {
    for (uint32_t p = 0; p < u.count; p += 2) renderTwoPairs(u, p, u.count - p < 2 ? 1 : 2);
}
#else
void renderUnisonPairsSse2(const UnisonPairs& u) { renderUnisonPairsPlain(u); }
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
