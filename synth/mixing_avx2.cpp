// The mix-add in eight lanes: the same product and sum per sample.
#include "support/avx2_build.h"
#include "synth/mixing.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

// Eight frames per step in both channels with unaligned loads and stores, so any frame count and
// any pointer alignment work. Each sample is a separate product and sum, as in the tail.
AVX2_CODE void mixAddAvx2(StereoBuffer dst, StereoBuffer src, uint32_t frames, float gain) {
    const __m256 g = _mm256_set1_ps(gain);
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        _mm256_storeu_ps(dst.left + i, _mm256_add_ps(_mm256_loadu_ps(dst.left + i),
                                                     _mm256_mul_ps(_mm256_loadu_ps(src.left + i), g)));
        _mm256_storeu_ps(dst.right + i, _mm256_add_ps(_mm256_loadu_ps(dst.right + i),
                                                      _mm256_mul_ps(_mm256_loadu_ps(src.right + i), g)));
    }
    // The last frames % 8 frames, one at a time: for 21 frames, two vector steps cover 16 and this
    // loop does 5.
    for (; i < frames; ++i) {
        dst.left[i] += src.left[i] * gain;
        dst.right[i] += src.right[i] * gain;
    }
}
#else
// Without AVX2 in the build, the same sum frame by frame.
void mixAddAvx2(StereoBuffer dst, StereoBuffer src, uint32_t frames, float gain) {
    for (uint32_t i = 0; i < frames; ++i) {
        dst.left[i] += src.left[i] * gain;
        dst.right[i] += src.right[i] * gain;
    }
}
#endif
