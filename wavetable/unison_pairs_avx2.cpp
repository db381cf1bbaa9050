// Four unison pairs in the eight lanes of an AVX2 vector: left and right of
// pair n in lanes 2n and 2n + 1, lanes of missing pairs idle at 0. The table
// is read with one gather; the frame's sums still take the pairs in order.
#include "support/avx2_build.h"
#include "synth/constants.h"
#include "wavetable/unison_oscillator.h"
#include "wavetable/unison_pairs.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

static const float PHASE_TO_INDEX = 511.0f;

AVX2_CODE static void renderFourPairs(const UnisonPairs& u, uint32_t first, uint32_t count) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 toIndex = _mm256_set1_ps(PHASE_TO_INDEX);
    const __m256 driveGain = _mm256_set1_ps(u.drive);
    const __m256i mask = _mm256_set1_epi32(int32_t(WAVETABLE_SIZE - 1));
    const __m256 gains = _mm256_setr_ps(u.leftGain, u.rightGain, u.leftGain, u.rightGain,
                                        u.leftGain, u.rightGain, u.leftGain, u.rightGain);
    alignas(32) float lanes[8] = {};
    alignas(32) float stepLanes[8] = {};
    float* phases = &u.phases[2 * first];
    for (uint32_t n = 0; n < count; ++n) {
        lanes[2 * n] = phases[2 * n];
        lanes[2 * n + 1] = phases[2 * n + 1];
        stepLanes[2 * n] = u.stepsLeft[first + n];
        stepLanes[2 * n + 1] = u.stepsRight[first + n];
    }
    const __m256 steps = _mm256_load_ps(stepLanes);
    __m256 phase = _mm256_load_ps(lanes);
    const float* __restrict table = u.table;
    float* __restrict outLeft = u.outLeft;
    float* __restrict outRight = u.outRight;
    alignas(32) float sample[8];
    for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
        __m256i nearest = _mm256_and_si256(_mm256_cvtps_epi32(_mm256_mul_ps(phase, toIndex)), mask);
        __m256 s = _mm256_i32gather_ps(table, _mm256_slli_epi32(nearest, 1), 4);
        s = _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(s, driveGain), one), minusOne),
                          gains);
        _mm256_store_ps(sample, s);
        float left = outLeft[t];
        float right = outRight[t];
        for (uint32_t n = 0; n < count; ++n) {
            left = left + sample[2 * n];
            right = right + sample[2 * n + 1];
        }
        outLeft[t] = left;
        outRight[t] = right;

        phase = _mm256_add_ps(steps, phase);
        __m256 above = _mm256_cmp_ps(phase, one, _CMP_GT_OQ);
        if (_mm256_movemask_ps(above)) {
            phase = _mm256_sub_ps(phase, _mm256_and_ps(above, one));
            if (_mm256_movemask_ps(_mm256_cmp_ps(phase, one, _CMP_GT_OQ))) {
                _mm256_store_ps(lanes, phase);
                for (float& lane : lanes) lane = wrapPhase(lane);
                phase = _mm256_load_ps(lanes);
            }
        }
    }
    _mm256_store_ps(lanes, phase);
    for (uint32_t n = 0; n < 2 * count; ++n) phases[n] = lanes[n];
}

AVX2_CODE void renderUnisonPairsAvx2(const UnisonPairs& u) {
    for (uint32_t p = 0; p < u.count; p += 4) renderFourPairs(u, p, u.count - p < 4 ? u.count - p : 4);
}
#else
void renderUnisonPairsAvx2(const UnisonPairs& u) { renderUnisonPairsSse2(u); }
#endif
