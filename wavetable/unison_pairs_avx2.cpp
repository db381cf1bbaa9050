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
// A table further than this from the first one cannot be reached by a
// 32-bit gather index; such a voice plays in a pack of its own.
static const int64_t FARTHEST_TABLE = int64_t(INT32_MAX) - int64_t(WAVETABLE_SIZE);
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

// The table's distance from the base in entries (two floats each); false
// when a gather index cannot reach it.
static bool tableOffset(const float* base, const float* table, int32_t* entries) {
    const int64_t floats = int64_t(table - base);
    if (floats % 2 != 0 || floats / 2 > FARTHEST_TABLE || floats / 2 < -FARTHEST_TABLE) return false;
    *entries = int32_t(floats / 2);
    return true;
}

// Lays the pairs of the jobs out in groups of four; returns the group count.
static uint32_t packLanes(const UnisonPairs* const* jobs, uint32_t count, const int32_t* offsets,
                          UnisonLaneGroup* groups) {
    uint32_t lane = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const UnisonPairs& job = *jobs[j];
        for (uint32_t p = 0; p < job.count; ++p, ++lane) {
            UnisonLaneGroup& g = groups[lane / PAIRS_PER_GROUP];
            const uint32_t slot = lane % PAIRS_PER_GROUP;
            if (slot == 0) g = UnisonLaneGroup{};
            g.phases[2 * slot] = job.phases[2 * p];
            g.phases[2 * slot + 1] = job.phases[2 * p + 1];
            g.steps[2 * slot] = job.stepsLeft[p];
            g.steps[2 * slot + 1] = job.stepsRight[p];
            g.drives[2 * slot] = g.drives[2 * slot + 1] = job.drive;
            g.gains[2 * slot] = job.leftGain;
            g.gains[2 * slot + 1] = job.rightGain;
            g.tableOffsets[2 * slot] = g.tableOffsets[2 * slot + 1] = offsets[j];
            g.outLeft[slot] = job.outLeft;
            g.outRight[slot] = job.outRight;
            g.phaseHomes[2 * slot] = &job.phases[2 * p];
            g.phaseHomes[2 * slot + 1] = &job.phases[2 * p + 1];
            g.pairs = slot + 1;
        }
    }
    return (lane + PAIRS_PER_GROUP - 1) / PAIRS_PER_GROUP;
}

// One group after another over the whole block, so that only its own
// tables and buffers are in use at a time; a voice whose pairs straddle two
// groups still takes them in pair order in every frame.
AVX2_CODE static void renderGroups(const float* base, UnisonLaneGroup* groups, uint32_t groupCount) {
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

// The jobs packed together, except any whose table is out of a gather's
// reach of the first job's: those play on their own.
AVX2_CODE static void renderPacked(const UnisonPairs* jobs, uint32_t count, UnisonLaneGroup* groups) {
    const UnisonPairs* packed[UNISON_BATCH_VOICES];
    int32_t offsets[UNISON_BATCH_VOICES];
    uint32_t packedCount = 0;
    const float* base = jobs[0].table;
    for (uint32_t j = 0; j < count; ++j) {
        if (tableOffset(base, jobs[j].table, &offsets[packedCount])) {
            packed[packedCount++] = &jobs[j];
        } else {
            const int32_t ownTable = 0;
            const UnisonPairs* alone = &jobs[j];
            renderGroups(alone->table, groups, packLanes(&alone, 1, &ownTable, groups));
        }
    }
    renderGroups(base, groups, packLanes(packed, packedCount, offsets, groups));
}

AVX2_CODE void renderUnisonPairsAvx2(const UnisonPairs& u) {
    UnisonLaneGroup groups[MOST_GROUPS];
    renderPacked(&u, 1, groups);
}

AVX2_CODE void renderUnisonBatchAvx2(UnisonBatch& batch) { renderPacked(batch.jobs, batch.count, batch.groups); }
#else
void renderUnisonPairsAvx2(const UnisonPairs& u) { renderUnisonPairsSse2(u); }
void renderUnisonBatchAvx2(UnisonBatch& batch) {
    for (uint32_t n = 0; n < batch.count; ++n) renderUnisonPairsSse2(batch.jobs[n]);
}
#endif
