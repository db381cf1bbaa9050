// Unison pairs four to the eight lanes of an AVX2 vector: left and right of
// a pair in lanes 2n and 2n + 1, packed one voice after another, so a group
// can hold pairs of several voices; lanes of missing pairs idle at 0. Each
// lane reads its own voice's table with one gather. Eight frames of a group
// are made first, then turned (an 8 x 8 transpose) so that each lane
// becomes eight frames of one pair, and each voice's channels take its
// pairs in pair order, eight frames at a time: the same sums as frame by
// frame, without a scalar add per sample.
#include "support/avx2_build.h"
#include "support/transpose_avx2.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_batch.h"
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

// One group after another over the whole block, so that only its own
// tables and buffers are in use at a time; a voice whose pairs straddle two
// groups still takes them in pair order in every frame.
AVX2_CODE static void renderGroupsAvx2(const float* base, UnisonLaneGroup* groups, uint32_t groupCount) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 toIndex = _mm256_set1_ps(PHASE_TO_INDEX);
    const __m256i mask = _mm256_set1_epi32(int32_t(WAVETABLE_SIZE - 1));
    for (uint32_t n = 0; n < groupCount; ++n) {
        UnisonLaneGroup& g = groups[n];
        const __m256 steps = _mm256_load_ps(g.steps);
        const __m256 driveGain = _mm256_load_ps(g.drives);
        const __m256 gains = _mm256_load_ps(g.gains);
        const __m256i offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.tableOffsets));
        __m256 ph = _mm256_load_ps(g.phases);
        for (uint32_t t = 0; t < BLOCK_FRAMES; t += CHUNK_FRAMES) {
            __m256 samples[CHUNK_FRAMES];
            for (uint32_t k = 0; k < CHUNK_FRAMES; ++k) {
                const __m256i nearest = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_mul_ps(ph, toIndex)), mask);
                // Entry n of a table sits at float 2n: a scale of eight bytes.
                const __m256 s = _mm256_i32gather_ps(base, _mm256_add_epi32(nearest, offsets), 8);
                // The minimum with 1, then the maximum with -1; an unordered
                // lane gives the bound, so NaN comes out as +1.
                samples[k] = _mm256_mul_ps(
                    _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(s, driveGain), one), minusOne), gains);
                ph = stepPhases(ph, steps, one);
            }
            transpose8x8(samples);
            for (uint32_t slot = 0; slot < g.pairs; ++slot) {
                float* left = g.outLeft[slot] + t;
                float* right = g.outRight[slot] + t;
                _mm256_storeu_ps(left, _mm256_add_ps(_mm256_loadu_ps(left), samples[2 * slot]));
                _mm256_storeu_ps(right, _mm256_add_ps(_mm256_loadu_ps(right), samples[2 * slot + 1]));
            }
        }
        _mm256_store_ps(g.phases, ph);
        for (uint32_t lane = 0; lane < 2 * g.pairs; ++lane) *g.phaseHomes[lane] = g.phases[lane];
    }
}

void renderUnisonPairsAvx2(const UnisonPairs& u) {
    UnisonLaneGroup groups[MOST_GROUPS];
    renderUnisonPacked(&u, 1, groups, renderGroupsAvx2);
}

void renderUnisonBatchAvx2(UnisonBatch& batch) {
    renderUnisonPacked(batch.jobs, batch.count, batch.groups, renderGroupsAvx2);
}
#else
void renderUnisonPairsAvx2(const UnisonPairs& u) { renderUnisonPairsSse2(u); }
void renderUnisonBatchAvx2(UnisonBatch& batch) { renderUnisonBatchSse2(batch); }
#endif
