// Four unison pairs in the eight lanes of an AVX2 vector: left and right of
// pair n in lanes 2n and 2n + 1, lanes of missing pairs idle at 0. The table
// is read with one gather. Eight frames of every group are made first, then
// turned (an 8 x 8 transpose) so that each lane becomes eight frames of one
// pair, and the channels take the pairs in pair order, eight frames at a
// time: the same sums as frame by frame, without a scalar add per sample.
#include "support/avx2_build.h"
#include "support/transpose_avx2.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_pairs.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

static const float PHASE_TO_INDEX = 511.0f;
static const uint32_t PAIRS_PER_GROUP = 4;
static const uint32_t MOST_GROUPS = (MAX_UNISON_PAIRS + PAIRS_PER_GROUP - 1) / PAIRS_PER_GROUP;
static const uint32_t CHUNK_FRAMES = 8;

namespace {

// The phases of one group after a step: a lane above 1 loses one cycle
// (subtracting 0 leaves the others exactly as they were), and in the rare
// case that is not enough, each lane is wrapped on its own. The test before
// the subtraction is taken by the branch predictor, so most frames wait only
// for the addition.
AVX2_CODE __m256 stepPhases(__m256 phase, __m256 steps, __m256 one) {
    phase = _mm256_add_ps(steps, phase);
    const __m256 above = _mm256_cmp_ps(phase, one, _CMP_GT_OQ);
    if (!_mm256_movemask_ps(above)) return phase;
    phase = _mm256_sub_ps(phase, _mm256_and_ps(above, one));
    if (_mm256_movemask_ps(_mm256_cmp_ps(phase, one, _CMP_GT_OQ))) {
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, phase);
        for (float& lane : lanes) lane = wrapPhase(lane);
        phase = _mm256_load_ps(lanes);
    }
    return phase;
}

}  // namespace

AVX2_CODE void renderUnisonPairsAvx2(const UnisonPairs& u) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 toIndex = _mm256_set1_ps(PHASE_TO_INDEX);
    const __m256 driveGain = _mm256_set1_ps(u.drive);
    const __m256i mask = _mm256_set1_epi32(int32_t(WAVETABLE_SIZE - 1));
    const __m256 gains = _mm256_setr_ps(u.leftGain, u.rightGain, u.leftGain, u.rightGain,
                                        u.leftGain, u.rightGain, u.leftGain, u.rightGain);
    const uint32_t groups = (u.count + PAIRS_PER_GROUP - 1) / PAIRS_PER_GROUP;
    alignas(32) float lanes[MOST_GROUPS][8] = {};
    alignas(32) float stepLanes[MOST_GROUPS][8] = {};
    for (uint32_t p = 0; p < u.count; ++p) {
        lanes[p / 4][2 * (p % 4)] = u.phases[2 * p];
        lanes[p / 4][2 * (p % 4) + 1] = u.phases[2 * p + 1];
        stepLanes[p / 4][2 * (p % 4)] = u.stepsLeft[p];
        stepLanes[p / 4][2 * (p % 4) + 1] = u.stepsRight[p];
    }
    __m256 phase[MOST_GROUPS], steps[MOST_GROUPS];
    for (uint32_t g = 0; g < groups; ++g) {
        phase[g] = _mm256_load_ps(lanes[g]);
        steps[g] = _mm256_load_ps(stepLanes[g]);
    }
    const float* __restrict table = u.table;
    for (uint32_t t = 0; t < BLOCK_FRAMES; t += CHUNK_FRAMES) {
        __m256 left = _mm256_loadu_ps(u.outLeft + t);
        __m256 right = _mm256_loadu_ps(u.outRight + t);
        for (uint32_t g = 0; g < groups; ++g) {
            __m256 samples[CHUNK_FRAMES];
            __m256 ph = phase[g];
            for (uint32_t k = 0; k < CHUNK_FRAMES; ++k) {
                __m256i nearest = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_mul_ps(ph, toIndex)), mask);
                // Entry n sits at float 2n: a scale of eight bytes.
                __m256 s = _mm256_i32gather_ps(table, nearest, 8);
                // The minimum with 1, then the maximum with -1; an unordered
                // lane gives the bound, so NaN comes out as +1.
                samples[k] = _mm256_mul_ps(
                    _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(s, driveGain), one), minusOne), gains);
                ph = stepPhases(ph, steps[g], one);
            }
            phase[g] = ph;
            transpose8x8(samples);
            const uint32_t inGroup = u.count - g * PAIRS_PER_GROUP;
            const uint32_t pairs = inGroup < PAIRS_PER_GROUP ? inGroup : PAIRS_PER_GROUP;
            for (uint32_t n = 0; n < pairs; ++n) {
                left = _mm256_add_ps(left, samples[2 * n]);
                right = _mm256_add_ps(right, samples[2 * n + 1]);
            }
        }
        _mm256_storeu_ps(u.outLeft + t, left);
        _mm256_storeu_ps(u.outRight + t, right);
    }
    for (uint32_t g = 0; g < groups; ++g) _mm256_store_ps(lanes[g], phase[g]);
    for (uint32_t p = 0; p < u.count; ++p) {
        u.phases[2 * p] = lanes[p / 4][2 * (p % 4)];
        u.phases[2 * p + 1] = lanes[p / 4][2 * (p % 4) + 1];
    }
}
#else
void renderUnisonPairsAvx2(const UnisonPairs& u) { renderUnisonPairsSse2(u); }
#endif
