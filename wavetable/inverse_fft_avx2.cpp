// The inverse transform's stages with four butterflies to an AVX2 vector,
// the first two included (shuffled across the vector): the one per-width
// form the kernel table keeps (see synth/kernels_avx2.cpp for why). Each
// complex pair of lanes does what the four-lane form does with two.
#include "support/avx2_build.h"
#include "wavetable/inverse_fft.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

// upper times the twiddle, as re*wr + im*(-wi) and re*wi + im*wr (crossed
// holds -wi, wi): the same numbers as re*wr - im*wi and re*wi + im*wr.
AVX2_CODE static inline __m256 twiddled(__m256 upper, __m256 twiddle, __m256 crossed) {
    const __m256 swapped = _mm256_permute_ps(upper, 0xB1);
    return _mm256_add_ps(_mm256_mul_ps(upper, twiddle), _mm256_mul_ps(swapped, crossed));
}

// The first two stages (spans 2 and 4; the second stage's two twiddles).
AVX2_CODE static void firstStages(float* data, const float* secondTwiddles) {
    // Span 2: the twiddle is 1 + 0i. Complex values 0 to 7 of a step: the
    // lower halves 0, 4 | 2, 6 and the upper 1, 5 | 3, 7 side by side.
    const __m256 unit = _mm256_set1_ps(1.0f);
    const __m256 unitCrossed = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    for (uint32_t i = 0; i < FFT_FLOATS; i += 16) {
        const __m256 a = _mm256_loadu_ps(&data[i]);
        const __m256 b = _mm256_loadu_ps(&data[i + 8]);
        const __m256 lower = _mm256_shuffle_ps(a, b, 0x44);
        const __m256 upper = _mm256_shuffle_ps(a, b, 0xEE);
        const __m256 t = twiddled(upper, unit, unitCrossed);
        const __m256 sums = _mm256_add_ps(lower, t);
        const __m256 differences = _mm256_sub_ps(lower, t);
        _mm256_storeu_ps(&data[i], _mm256_shuffle_ps(sums, differences, 0x44));
        _mm256_storeu_ps(&data[i + 8], _mm256_shuffle_ps(sums, differences, 0xEE));
    }
    // Span 4: complex values 0, 1 | 4, 5 against 2, 3 | 6, 7, with the
    // stage's two twiddles.
    const float* w = secondTwiddles;
    const __m256 twiddle = _mm256_setr_ps(w[0], w[0], w[2], w[2], w[0], w[0], w[2], w[2]);
    const __m256 crossed = _mm256_setr_ps(-w[1], w[1], -w[3], w[3], -w[1], w[1], -w[3], w[3]);
    for (uint32_t i = 0; i < FFT_FLOATS; i += 16) {
        const __m256 a = _mm256_loadu_ps(&data[i]);
        const __m256 b = _mm256_loadu_ps(&data[i + 8]);
        const __m256 lower = _mm256_permute2f128_ps(a, b, 0x20);
        const __m256 upper = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 t = twiddled(upper, twiddle, crossed);
        const __m256 sums = _mm256_add_ps(lower, t);
        const __m256 differences = _mm256_sub_ps(lower, t);
        _mm256_storeu_ps(&data[i], _mm256_permute2f128_ps(sums, differences, 0x20));
        _mm256_storeu_ps(&data[i + 8], _mm256_permute2f128_ps(sums, differences, 0x31));
    }
}

// A later stage: `span` floats (8 or more) between the halves of each
// butterfly.
AVX2_CODE static void laterStage(float* data, const float* twiddles, uint32_t span) {
    const uint32_t step = 2 * span;
    for (uint32_t m = 0; m < span; m += 8) {
        const float* w = twiddles + m;
        const __m256 twiddle = _mm256_setr_ps(w[0], w[0], w[2], w[2], w[4], w[4], w[6], w[6]);
        const __m256 crossed = _mm256_setr_ps(-w[1], w[1], -w[3], w[3], -w[5], w[5], -w[7], w[7]);
        for (uint32_t i = m; i < FFT_FLOATS; i += step) {
            const uint32_t j = i + span;
            const __m256 upper = _mm256_loadu_ps(&data[j]);
            const __m256 t = twiddled(upper, twiddle, crossed);
            const __m256 lower = _mm256_loadu_ps(&data[i]);
            _mm256_storeu_ps(&data[j], _mm256_sub_ps(lower, t));
            _mm256_storeu_ps(&data[i], _mm256_add_ps(lower, t));
        }
    }
}
AVX2_CODE void inverseFftStagesAvx2(float* data, const float* twiddles) {
    firstStages(data, twiddles + 2);
    for (uint32_t span = 8; span < FFT_FLOATS; span *= 2) {
        laterStage(data, twiddles + 2 * (span / 2 - 1), span);
    }
}
#endif
