// The SSE2 path's kernels: the lane kernels and the stereo stages over four
// lanes, and the SSE2 form of the 16-bit conversion (the AVX2 path's too).
// SSE2 is the floor of every x86-64 build, so no target attribute is needed.
#include "synth/lane_kernels.h"

#include "support/sse_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// Four frames at a time: maxps and minps give their second operand when
// unordered, as the plain form's clamp does; the conversion rounds in the current mode
// (to nearest, as nearbyint does), and the clamped values fit 16 bits, so
// the saturating pack changes none of them.
static inline __m128i pcmLanes(const float* samples, __m128 factor) {
    __m128 x = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(samples), factor), _mm_set1_ps(-32768.0f));
    return _mm_cvtps_epi32(_mm_min_ps(x, _mm_set1_ps(32767.0f)));
}

static void convertToPcm16Sse2(StereoBuffer src, int16_t* dst, float scale) {
    const __m128 factor = _mm_set1_ps(scale);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += 4) {
        __m128i left = pcmLanes(src.left + i, factor);
        __m128i right = pcmLanes(src.right + i, factor);
        __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(left, right),
                                         _mm_unpackhi_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), frames);
    }
}

void fillSse2Kernels(KernelTable& t) {
    // Two pairs of voices side by side: two chains in flight.
    fillLaneKernels<SseLanes, 2, SseLanes>(t);
    fillStereoKernels<SseLanes>(t);
    t.pcm16 = convertToPcm16Sse2;
}
#endif
