// The reverb's all-passes and output mix eight frames to a vector.
#include "effects/reverb_lanes.h"
#include "support/avx2_build.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

// Takes eight frames a step, each passed through every all-pass in series in register x. One
// all-pass's eight ring positions are distinct, so they are loaded and stored together. Frames
// past the last full eight go to the scalar chain.
AVX2_CODE void runAllpassChainAvx2(float* const* rings, float* __restrict channel,
                                   uint32_t frames) {
    const __m256 half = _mm256_set1_ps(REVERB_ALLPASS_FEEDBACK);
    uint32_t n = 0;
    for (; n + 8 <= frames; n += 8) {
        __m256 x = _mm256_loadu_ps(channel + n);
#pragma GCC unroll 4
        for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) {
            __m256 delayed = _mm256_loadu_ps(rings[i] + n);
            // The ring takes this all-pass's input plus the delayed sample times the feedback
            // before x becomes the output delayed - x. Swapping these two lines would write the
            // output into the ring.
            _mm256_storeu_ps(rings[i] + n, _mm256_add_ps(x, _mm256_mul_ps(delayed, half)));
            x = _mm256_sub_ps(delayed, x);
        }
        _mm256_storeu_ps(channel + n, x);
    }
    // With 13 frames the loop covers frames 0 to 7, and the scalar chain gets 5 frames with each
    // ring pointer moved on by 8.
    if (n < frames) {
        float* rest[REVERB_ALLPASSES];
        for (uint32_t i = 0; i < REVERB_ALLPASSES; ++i) rest[i] = rings[i] + n;
        runAllpassChain(rest, channel + n, frames - n);
    }
}

AVX2_CODE void mixReverbOutputAvx2(StereoBuffer buffer, const float* __restrict wetLeft,
                                   const float* __restrict wetRight, uint32_t frames,
                                   ReverbGains g) {
    float* __restrict left = buffer.left;
    float* __restrict right = buffer.right;
    const __m256 wet1 = _mm256_set1_ps(g.wet1);
    const __m256 wet2 = _mm256_set1_ps(g.wet2);
    const __m256 dry = _mm256_set1_ps(g.dry);
    uint32_t n = 0;
    for (; n + 8 <= frames; n += 8) {
        __m256 l = _mm256_loadu_ps(left + n);
        __m256 r = _mm256_loadu_ps(right + n);
        __m256 wl = _mm256_loadu_ps(wetLeft + n);
        __m256 wr = _mm256_loadu_ps(wetRight + n);
        // Adds as (wl*wet1 + wr*wet2) + l*dry, the grouping of the lane kernel's expression; the
        // right side swaps wl and wr.
        _mm256_storeu_ps(left + n, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wl, wet1),
                                                               _mm256_mul_ps(wr, wet2)),
                                                 _mm256_mul_ps(l, dry)));
        _mm256_storeu_ps(right + n, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, wet1),
                                                                _mm256_mul_ps(wl, wet2)),
                                                  _mm256_mul_ps(r, dry)));
    }
    if (n < frames) {
        StereoBuffer rest = {left + n, right + n};
        mixReverbOutput(rest, wetLeft + n, wetRight + n, frames - n, g);
    }
}
#else
// Without an AVX2 build both names forward to the scalar kernels, so callers need not know which
// was built.
void runAllpassChainAvx2(float* const* rings, float* channel, uint32_t frames) {
    runAllpassChain(rings, channel, frames);
}
void mixReverbOutputAvx2(StereoBuffer buffer, const float* wetLeft, const float* wetRight,
                         uint32_t frames, ReverbGains g) {
    mixReverbOutput(buffer, wetLeft, wetRight, frames, g);
}
#endif
