// A stage of the inverse transform with four butterflies to an AVX2 vector:
// each complex pair of lanes does what the four-lane form does with two.
#include "support/avx2_build.h"
#include "wavetable/inverse_fft.h"
#include "wavetable/unison_oscillator.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

AVX2_CODE void inverseFftStageAvx2(float* data, const float* twiddles, uint32_t span) {
    const uint32_t step = 2 * span;
    for (uint32_t m = 0; m < span; m += 8) {
        const float* w = twiddles + m;
        // tr = re*wr + im*(-wi) is the same number as re*wr - im*wi.
        const __m256 twiddle = _mm256_setr_ps(w[0], w[0], w[2], w[2], w[4], w[4], w[6], w[6]);
        const __m256 crossed = _mm256_setr_ps(-w[1], w[1], -w[3], w[3], -w[5], w[5], -w[7], w[7]);
        for (uint32_t i = m; i < 2 * WAVETABLE_SIZE; i += step) {
            const uint32_t j = i + span;
            const __m256 upper = _mm256_loadu_ps(&data[j]);
            const __m256 swapped = _mm256_permute_ps(upper, 0xB1);
            const __m256 t = _mm256_add_ps(_mm256_mul_ps(upper, twiddle), _mm256_mul_ps(swapped, crossed));
            const __m256 lower = _mm256_loadu_ps(&data[i]);
            _mm256_storeu_ps(&data[j], _mm256_sub_ps(lower, t));
            _mm256_storeu_ps(&data[i], _mm256_add_ps(lower, t));
        }
    }
}
#endif
