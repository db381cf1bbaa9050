#include "synth/mixing.h"

#include <cmath>

#include "support/simd_path.h"
#include "synth/constants.h"

float gainFromParam(float v) {
    if (v <= 0.5f) return (v * 2.0f) * (v * 2.0f);
    return (v - 0.5f) * 20.0f + 1.0f;
}

void mixAdd(StereoBuffer dst, StereoBuffer src, uint32_t frames, float v) {
    const float gain = gainFromParam(v);
    if (simdPath() == SIMD_AVX2) {
        mixAddAvx2(dst, src, frames, gain);
        return;
    }
    float* __restrict dl = dst.left;
    float* __restrict dr = dst.right;
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    for (uint32_t i = 0; i < frames; ++i) {
        dl[i] += sl[i] * gain;
        dr[i] += sr[i] * gain;
    }
}

// max then min in this order, each giving the bound when unordered, so a NaN
// sample becomes -32768 (the SSE maxss/minss convention).
static inline float clampPcm(float x) {
    x = x > -32768.0f ? x : -32768.0f;
    x = x < 32767.0f ? x : 32767.0f;
    return x;
}

void convertToPcm16(StereoBuffer src, int16_t* dst, float scale) {
    const float* __restrict sl = src.left;
    const float* __restrict sr = src.right;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        float l = clampPcm(sl[i] * scale);
        float r = clampPcm(sr[i] * scale);
        dst[2 * i] = int16_t(std::nearbyint(l));
        dst[2 * i + 1] = int16_t(std::nearbyint(r));
    }
}

void meanAbsLevel(StereoBuffer src, float* left, float* right) {
    float sumL = 0.0f, sumR = 0.0f;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        sumL += std::fabs(src.left[i]);
        sumR += std::fabs(src.right[i]);
    }
    *left = sumL / 512.0f;
    *right = sumR / 512.0f;
}
