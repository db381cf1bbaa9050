#include "synth/mixing.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include "support/wasm_lanes.h"
#endif

#include "synth/constants.h"
#include "synth/kernel_table.h"

float gainFromParam(float v) {
    if (v <= 0.5f) return (v * 2.0f) * (v * 2.0f);
    return (v - 0.5f) * 20.0f + 1.0f;
}

void mixAdd(StereoBuffer dst, StereoBuffer src, uint32_t frames, float v) {
    kernels().mixAdd(dst, src, frames, gainFromParam(v));
}

// max then min in this order, each giving the bound when unordered, so a NaN
// sample becomes -32768 (the SSE maxss/minss convention).
static inline float clampPcm(float x) {
    x = x > -32768.0f ? x : -32768.0f;
    x = x < 32767.0f ? x : 32767.0f;
    return x;
}

void convertToPcm16Plain(StereoBuffer src, int16_t* dst, float scale) {
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        float l = clampPcm(sl[i] * scale);
        float r = clampPcm(sr[i] * scale);
        dst[2 * i] = int16_t(std::nearbyint(l));
        dst[2 * i + 1] = int16_t(std::nearbyint(r));
    }
}

#if defined(__SSE2__)
// Four frames at a time: maxps and minps give their second operand when
// unordered, as clampPcm does; the conversion rounds in the current mode
// (to nearest, as nearbyint does), and the clamped values fit 16 bits, so
// the saturating pack changes none of them.
static inline __m128i pcmLanes(const float* samples, __m128 factor) {
    __m128 x = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(samples), factor), _mm_set1_ps(-32768.0f));
    return _mm_cvtps_epi32(_mm_min_ps(x, _mm_set1_ps(32767.0f)));
}

void convertToPcm16Sse2(StereoBuffer src, int16_t* dst, float scale) {
    const __m128 factor = _mm_set1_ps(scale);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += 4) {
        __m128i left = pcmLanes(src.left + i, factor);
        __m128i right = pcmLanes(src.right + i, factor);
        __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(left, right),
                                         _mm_unpackhi_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), frames);
    }
}
#endif

#if defined(__wasm_simd128__)
// Four frames at a time: the maximum, then the minimum, each giving the
// bound when unordered, as clampPcm does; the clamped values are whole
// int32 conversions of what nearbyint gives, and fit 16 bits, so the
// saturating narrowing changes none of them.
static inline v128_t pcmLanes(const float* samples, WasmLanes factor) {
    const WasmLanes scaled = WasmLanes::loadAny(samples) * factor;
    const WasmLanes clamped =
        lanesMin(lanesMax(scaled, WasmLanes::splat(-32768.0f)), WasmLanes::splat(32767.0f));
    return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(clamped.v));
}

void convertToPcm16Simd128(StereoBuffer src, int16_t* dst, float scale) {
    const WasmLanes factor = WasmLanes::splat(scale);
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += 4) {
        const v128_t left = pcmLanes(src.left + i, factor);
        const v128_t right = pcmLanes(src.right + i, factor);
        const v128_t frames = wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(left, right, 0, 4, 1, 5),
                                                      wasm_i32x4_shuffle(left, right, 2, 6, 3, 7));
        wasm_v128_store(dst + 2 * i, frames);
    }
}
#endif

void convertToPcm16(StereoBuffer src, int16_t* dst, float scale) { kernels().pcm16(src, dst, scale); }

// The sums start at +0 and stay +0 through any leading zeros (of either
// sign), so the sums begin at the first run that may hold something else
// (the kernel table's firstLoudRun):
// a silent block costs one scan instead of a chain of 512 additions.
void meanAbsLevel(StereoBuffer src, float* left, float* right) {
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    const KernelTable& k = kernels();
    uint32_t start = k.firstLoudRun(sl);
    if (start > 0) {
        uint32_t startRight = k.firstLoudRun(sr);
        start = startRight < start ? startRight : start;
    }
    float sumL = 0.0f, sumR = 0.0f;
    for (uint32_t i = start; i < BLOCK_FRAMES; ++i) {
        sumL += std::fabs(sl[i]);
        sumR += std::fabs(sr[i]);
    }
    *left = sumL / 512.0f;
    *right = sumR / 512.0f;
}
