// The sixteen combs as two groups of eight lanes, eight frames at a time.
// A group's eight rows (comb i's eight frames) become eight columns (frame
// j's eight combs) for the damping chain: the rows are read in halves so
// that each 128-bit lane holds comb i and comb i + 4 side by side, which
// leaves only a 4x4 transpose inside each 128-bit lane, and the chain's
// states go back the same way.
#include "effects/reverb_combs.h"
#include "support/avx2_build.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

namespace {

// Four frames from `at` of ring a in the low half and of ring b in the high half.
AVX2_CODE inline __m256 halves(const float* a, const float* b, uint32_t at) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + at)), _mm_loadu_ps(b + at),
                                1);
}

AVX2_CODE inline void storeHalves(float* a, float* b, uint32_t at, __m256 x) {
    _mm_storeu_ps(a + at, _mm256_castps256_ps128(x));
    _mm_storeu_ps(b + at, _mm256_extractf128_ps(x, 1));
}

// A 4x4 transpose inside each 128-bit lane.
AVX2_CODE inline void transposeLanes(__m256& a, __m256& b, __m256& c, __m256& d) {
    __m256 ab0 = _mm256_unpacklo_ps(a, b);
    __m256 ab1 = _mm256_unpackhi_ps(a, b);
    __m256 cd0 = _mm256_unpacklo_ps(c, d);
    __m256 cd1 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}

}  // namespace

AVX2_CODE void runCombStretchAvx2(const CombStretch& c, CombCoefficients k) {
    const __m256 damp1 = _mm256_set1_ps(k.damp1);
    const __m256 damp2 = _mm256_set1_ps(k.damp2);
    const __m256 feedback = _mm256_set1_ps(k.feedback);
    const __m256 gain = _mm256_set1_ps(REVERB_INPUT_GAIN);
    __m256 store[2];
    for (uint32_t g = 0; g < 2; ++g) store[g] = _mm256_loadu_ps(c.stores + 8 * g);
    uint32_t n = 0;
    for (; n + 8 <= c.frames; n += 8) {
        const __m256 input = _mm256_mul_ps(
            _mm256_add_ps(_mm256_loadu_ps(c.left + n), _mm256_loadu_ps(c.right + n)), gain);
        // Frames n .. n+3 in both halves, and frames n+4 .. n+7.
        const __m256 inputFirst = _mm256_permute2f128_ps(input, input, 0x00);
        const __m256 inputSecond = _mm256_permute2f128_ps(input, input, 0x11);
        __m256 wetLeft = _mm256_setzero_ps();
        __m256 wetRight = _mm256_setzero_ps();
#pragma GCC unroll 2
        for (uint32_t g = 0; g < 2; ++g) {
            float* const* rings = c.rings + 8 * g;
            // Lanes 2i and 2i + 1 are left and right comb: wet sums in comb order.
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 8; i += 2) {
                wetLeft = _mm256_add_ps(wetLeft, _mm256_loadu_ps(rings[i] + n));
                wetRight = _mm256_add_ps(wetRight, _mm256_loadu_ps(rings[i + 1] + n));
            }
            // first[i]: frames n .. n+3 of combs i and i + 4; second[i]: the next four.
            __m256 first[4], second[4];
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 4; ++i) {
                first[i] = _mm256_mul_ps(halves(rings[i], rings[i + 4], n), damp2);
                second[i] = _mm256_mul_ps(halves(rings[i], rings[i + 4], n + 4), damp2);
            }
            // Now first[j] is frame n + j across the eight combs (lanes 0-3
            // combs 0-3, lanes 4-7 combs 4-7), second[j] frame n + 4 + j.
            transposeLanes(first[0], first[1], first[2], first[3]);
            transposeLanes(second[0], second[1], second[2], second[3]);
            __m256 s = store[g];
#pragma GCC unroll 4
            for (uint32_t j = 0; j < 4; ++j) {
                s = _mm256_add_ps(_mm256_mul_ps(s, damp1), first[j]);
                first[j] = s;
            }
#pragma GCC unroll 4
            for (uint32_t j = 0; j < 4; ++j) {
                s = _mm256_add_ps(_mm256_mul_ps(s, damp1), second[j]);
                second[j] = s;
            }
            store[g] = s;
            transposeLanes(first[0], first[1], first[2], first[3]);
            transposeLanes(second[0], second[1], second[2], second[3]);
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 4; ++i) {
                storeHalves(rings[i], rings[i + 4], n,
                            _mm256_add_ps(_mm256_mul_ps(first[i], feedback), inputFirst));
                storeHalves(rings[i], rings[i + 4], n + 4,
                            _mm256_add_ps(_mm256_mul_ps(second[i], feedback), inputSecond));
            }
        }
        _mm256_storeu_ps(c.wetLeft + n, wetLeft);
        _mm256_storeu_ps(c.wetRight + n, wetRight);
    }
    for (uint32_t g = 0; g < 2; ++g) _mm256_storeu_ps(c.stores + 8 * g, store[g]);
    if (n < c.frames) runCombStretchSse2(c.after(n), k);
}
#else
void runCombStretchAvx2(const CombStretch& c, CombCoefficients k) { runCombStretchSse2(c, k); }
#endif
