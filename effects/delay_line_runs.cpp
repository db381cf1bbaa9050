#include "effects/delay_line_runs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

DelayRun DelayRun::after(uint32_t done) const {
    DelayRun rest = *this;
    rest.written += done;
    rest.delayed += done;
    rest.channel += done;
    rest.frames -= done;
    return rest;
}

static inline float flushTiny(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & DELAY_EXPONENT_MASK) == 0 ? 0.0f : x;
}

// Frame by frame; a read at the write position sees the value just written.
void runDelayPlain(const DelayRun& r) {
    float* written = r.written;
    const float* delayed = r.delayed;
    float* __restrict channel = r.channel;
    if (r.recirculates) {
        for (uint32_t n = 0; n < r.frames; ++n) {
            float x = channel[n];
            written[n] = flushTiny((written[n] + x) * r.feedback);
            channel[n] = delayed[n] + x;
        }
    } else {
        for (uint32_t n = 0; n < r.frames; ++n) {
            float x = channel[n];
            written[n] = flushTiny(x * r.feedback);
            channel[n] = delayed[n] + x;
        }
    }
}

#if defined(__SSE2__)
static inline __m128 flushTinyLanes(__m128 x, __m128 exponent) {
    __m128 tiny = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(x), _mm_castps_si128(exponent)),
                        _mm_setzero_si128()));
    return _mm_andnot_ps(tiny, x);
}

template <bool recirculates, bool readsAhead>
static void runDelayChunksSse2(const DelayRun& r) {
    const __m128 feedback = _mm_set1_ps(r.feedback);
    const __m128 exponent = _mm_castsi128_ps(_mm_set1_epi32(int32_t(DELAY_EXPONENT_MASK)));
    uint32_t n = 0;
    for (; n + 4 <= r.frames; n += 4) {
        const __m128 x = _mm_loadu_ps(r.channel + n);
        __m128 delayed;
        if (readsAhead) delayed = _mm_loadu_ps(r.delayed + n);
        __m128 stored = recirculates ? _mm_add_ps(_mm_loadu_ps(r.written + n), x) : x;
        _mm_storeu_ps(r.written + n, flushTinyLanes(_mm_mul_ps(stored, feedback), exponent));
        if (!readsAhead) delayed = _mm_loadu_ps(r.delayed + n);
        _mm_storeu_ps(r.channel + n, _mm_add_ps(delayed, x));
    }
    if (n < r.frames) runDelayPlain(r.after(n));
}

void runDelaySse2(const DelayRun& r) {
    if (r.recirculates) {
        r.readsAhead ? runDelayChunksSse2<true, true>(r) : runDelayChunksSse2<true, false>(r);
    } else {
        r.readsAhead ? runDelayChunksSse2<false, true>(r) : runDelayChunksSse2<false, false>(r);
    }
}
#else
void runDelaySse2(const DelayRun& r) { runDelayPlain(r); }
#endif
