// The delay line's runs eight frames to a vector (see delay_line_runs.h for
// why the order of the stores and the delayed reads keeps every value).
#include "effects/delay_line_runs.h"
#include "support/avx2_build.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

namespace {

// Lanes whose exponent bits are all zero (zeros and denormals) give zero after the AND with the
// mask, so their compare lane is all ones; andnot then clears exactly those lanes to +0.0 and
// leaves every other lane as it was.
AVX2_CODE inline __m256 flushTinyLanes(__m256 x, __m256 exponent) {
    __m256i tiny = _mm256_cmpeq_epi32(_mm256_castps_si256(_mm256_and_ps(x, exponent)),
                                      _mm256_setzero_si256());
    return _mm256_andnot_ps(_mm256_castsi256_ps(tiny), x);
}

// With readsAhead the delayed vector is loaded before the store, so it holds values from before
// the run; otherwise it is loaded after, so a read on the write position sees the frame's own new
// value.
template <bool recirculates, bool readsAhead>
AVX2_CODE void runDelayChunksAvx2(const DelayRun& r) {
    const __m256 feedback = _mm256_set1_ps(r.feedback);
    const __m256 exponent = _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(DELAY_EXPONENT_MASK)));
    uint32_t n = 0;
    for (; n + 8 <= r.frames; n += 8) {
        const __m256 x = _mm256_loadu_ps(r.channel + n);
        __m256 delayed;
        if (readsAhead) delayed = _mm256_loadu_ps(r.delayed + n);
        __m256 stored = recirculates ? _mm256_add_ps(_mm256_loadu_ps(r.written + n), x) : x;
        _mm256_storeu_ps(r.written + n, flushTinyLanes(_mm256_mul_ps(stored, feedback), exponent));
        if (!readsAhead) delayed = _mm256_loadu_ps(r.delayed + n);
        _mm256_storeu_ps(r.channel + n, _mm256_add_ps(delayed, x));
    }
    // Fewer than eight frames left go to the SSE2 path: with 13 frames, one vector covers 8 and
    // runDelaySse2 gets the last 5.
    if (n < r.frames) runDelaySse2(r.after(n));
}

}  // namespace

// Picks one of four instantiations, so each loop's branches are fixed at compile time.
AVX2_CODE void runDelayAvx2(const DelayRun& r) {
    if (r.recirculates) {
        r.readsAhead ? runDelayChunksAvx2<true, true>(r) : runDelayChunksAvx2<true, false>(r);
    } else {
        r.readsAhead ? runDelayChunksAvx2<false, true>(r) : runDelayChunksAvx2<false, false>(r);
    }
}
#else
// Without an AVX2 build every run takes the SSE2 path.
void runDelayAvx2(const DelayRun& r) { runDelaySse2(r); }
#endif
