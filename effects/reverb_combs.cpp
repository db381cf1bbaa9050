#include "effects/reverb_combs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CombStretch CombStretch::after(uint32_t done) const {
    CombStretch rest = *this;
    for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) rest.rings[i] += done;
    rest.left += done;
    rest.right += done;
    rest.wetLeft += done;
    rest.wetRight += done;
    rest.frames -= done;
    return rest;
}

// Frame by frame: the reference form, and the tail of the vector forms.
void runCombStretchPlain(const CombStretch& c, CombCoefficients k) {
    float store[REVERB_COMB_LINES];
    for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) store[i] = c.stores[i];
    for (uint32_t n = 0; n < c.frames; ++n) {
        const float input = (c.left[n] + c.right[n]) * REVERB_INPUT_GAIN;
        float wetLeft = 0.0f, wetRight = 0.0f;
        for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) {
            const float out = c.rings[i][n];
            if (i % 2 == 0) {
                wetLeft += out;
            } else {
                wetRight += out;
            }
            store[i] = store[i] * k.damp1 + out * k.damp2;
            c.rings[i][n] = store[i] * k.feedback + input;
        }
        c.wetLeft[n] = wetLeft;
        c.wetRight[n] = wetRight;
    }
    for (uint32_t i = 0; i < REVERB_COMB_LINES; ++i) c.stores[i] = store[i];
}

#if defined(__SSE2__)
// Four frames at a time. Per group of four combs, the four rows (one comb's
// four frames each) become four columns (one frame's four combs each) for
// the damping chain, and the chain's states go back to rows; the products
// before and after the chain are the same per sample in either layout.
void runCombStretchSse2(const CombStretch& c, CombCoefficients k) {
    const __m128 damp1 = _mm_set1_ps(k.damp1);
    const __m128 damp2 = _mm_set1_ps(k.damp2);
    const __m128 feedback = _mm_set1_ps(k.feedback);
    const __m128 gain = _mm_set1_ps(REVERB_INPUT_GAIN);
    __m128 store[4];
    for (uint32_t q = 0; q < 4; ++q) store[q] = _mm_loadu_ps(c.stores + 4 * q);
    uint32_t n = 0;
    for (; n + 4 <= c.frames; n += 4) {
        const __m128 input =
            _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.left + n), _mm_loadu_ps(c.right + n)), gain);
        __m128 wetLeft = _mm_setzero_ps();
        __m128 wetRight = _mm_setzero_ps();
        for (uint32_t q = 0; q < 4; ++q) {
            float* const* rings = c.rings + 4 * q;
            __m128 r0 = _mm_loadu_ps(rings[0] + n);
            __m128 r1 = _mm_loadu_ps(rings[1] + n);
            __m128 r2 = _mm_loadu_ps(rings[2] + n);
            __m128 r3 = _mm_loadu_ps(rings[3] + n);
            wetLeft = _mm_add_ps(_mm_add_ps(wetLeft, r0), r2);
            wetRight = _mm_add_ps(_mm_add_ps(wetRight, r1), r3);
            r0 = _mm_mul_ps(r0, damp2);
            r1 = _mm_mul_ps(r1, damp2);
            r2 = _mm_mul_ps(r2, damp2);
            r3 = _mm_mul_ps(r3, damp2);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            __m128 s0 = _mm_add_ps(_mm_mul_ps(store[q], damp1), r0);
            __m128 s1 = _mm_add_ps(_mm_mul_ps(s0, damp1), r1);
            __m128 s2 = _mm_add_ps(_mm_mul_ps(s1, damp1), r2);
            __m128 s3 = _mm_add_ps(_mm_mul_ps(s2, damp1), r3);
            store[q] = s3;
            _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
            _mm_storeu_ps(rings[0] + n, _mm_add_ps(_mm_mul_ps(s0, feedback), input));
            _mm_storeu_ps(rings[1] + n, _mm_add_ps(_mm_mul_ps(s1, feedback), input));
            _mm_storeu_ps(rings[2] + n, _mm_add_ps(_mm_mul_ps(s2, feedback), input));
            _mm_storeu_ps(rings[3] + n, _mm_add_ps(_mm_mul_ps(s3, feedback), input));
        }
        _mm_storeu_ps(c.wetLeft + n, wetLeft);
        _mm_storeu_ps(c.wetRight + n, wetRight);
    }
    for (uint32_t q = 0; q < 4; ++q) _mm_storeu_ps(c.stores + 4 * q, store[q]);
    if (n < c.frames) runCombStretchPlain(c.after(n), k);
}
#else
void runCombStretchSse2(const CombStretch& c, CombCoefficients k) { runCombStretchPlain(c, k); }
#endif
