/*
 * Computes the drift stage's weighted bins eight at a time with AVX2. Each bin's turn, made from
 * its random sine entry, the depth and the scaled time, picks a real and a quadrature weight from
 * the sine table, and both weights multiply the bin's two spectrum values. It returns the number
 * of bins written.
 */
#include "support/avx2_build.h"
#include "wavetable/spectrum_drift.h"
#include "wavetable/unison_oscillator.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

AVX2_CODE uint32_t driftBinsAvx2(const float* sine, const float* randomSine, const float* spectrum,
                                 float* drifted, float depth, float timeScaled) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 depths = _mm256_set1_ps(depth);
    const __m256 time = _mm256_set1_ps(timeScaled);
    const __m256 binScale = _mm256_set1_ps(0.001953125f);
    const __m256i mask = _mm256_set1_epi32(int32_t(DRIFT_INDEX_MASK));
    const __m256i quadrature = _mm256_set1_epi32(int32_t(DRIFT_QUADRATURE_OFFSET));
    // A zero depth skips the arithmetic, so every turn stays 0 and every bin takes entries 0 and
    // 128.
    const bool turning = depth != 0.0f;
    __m256i bins = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t i = 0;
    for (; i + 8 <= SPECTRUM_BINS; i += 8) {
        __m256i turn = _mm256_setzero_si256();
        if (turning) {
            const __m256 x = _mm256_mul_ps(
                _mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(_mm256_loadu_ps(randomSine + i), depths)), time),
                _mm256_mul_ps(_mm256_cvtepi32_ps(bins), binScale));
            turn = _mm256_cvtps_epi32(x);
        }
        const __m256i j = _mm256_and_si256(turn, mask);
        // Adding the offset before masking keeps the quadrature index in 0 .. 511; for example, a
        // turn of 450 gives 578 & 511 = 66.
        const __m256i jq = _mm256_and_si256(_mm256_add_epi32(j, quadrature), mask);
        const __m256 w = _mm256_i32gather_ps(sine, j, 4);
        const __m256 wq = _mm256_i32gather_ps(sine, jq, 4);
        // Real weight, quadrature weight, bin after bin.
        const __m256 low = _mm256_unpacklo_ps(w, wq);
        const __m256 high = _mm256_unpackhi_ps(w, wq);
        // Unpacking works within each 128-bit half, so these two permutes put the pairs of bins 0
        // to 3 first and the pairs of bins 4 to 7 second.
        const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
        _mm256_storeu_ps(drifted + 2 * i, _mm256_mul_ps(first, _mm256_loadu_ps(spectrum + 2 * i)));
        _mm256_storeu_ps(drifted + 2 * i + 8, _mm256_mul_ps(second, _mm256_loadu_ps(spectrum + 2 * i + 8)));
        bins = _mm256_add_epi32(bins, _mm256_set1_epi32(8));
    }
    return i;
}
#endif
