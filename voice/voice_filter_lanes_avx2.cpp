// Four voices' filters in the eight lanes of an AVX2 vector: voice n's left
// and right in lanes 2n and 2n + 1.
#include "support/avx2_build.h"
#include "voice/voice_filter.h"
#include "voice/voice_filter_lanes.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

namespace {

const float ONE_SIXTH = 0.16666667f;
const uint32_t MOST_FIELDS = 5;

AVX2_CODE __m256 quadOf(float a, float b, float c, float d) {
    return _mm256_setr_ps(a, a, b, b, c, c, d, d);
}

AVX2_CODE __m256 stateOf(const FilterLanes& a, const FilterLanes& b, const FilterLanes& c,
                         const FilterLanes& d) {
    return _mm256_setr_ps(a.lane[0], a.lane[1], b.lane[0], b.lane[1], c.lane[0], c.lane[1], d.lane[0],
                          d.lane[1]);
}

// One frame of the four voices in, and out again.
AVX2_CODE __m256 frameOf(float* const* left, float* const* right, uint32_t i) {
    return _mm256_setr_ps(left[0][i], right[0][i], left[1][i], right[1][i], left[2][i], right[2][i],
                          left[3][i], right[3][i]);
}
AVX2_CODE void storeFrame(float* const* left, float* const* right, uint32_t i, __m256 frame) {
    alignas(32) float out[8];
    _mm256_store_ps(out, frame);
    for (uint32_t v = 0; v < 4; ++v) {
        left[v][i] = out[2 * v];
        right[v][i] = out[2 * v + 1];
    }
}

AVX2_CODE void handBack(const FilterGroup& g, uint32_t first, int32_t mode, const __m256* state,
                        uint32_t count) {
    alignas(32) float lanes[MOST_FIELDS][8];
    for (uint32_t n = 0; n < count; ++n) _mm256_store_ps(lanes[n], state[n]);
    for (uint32_t v = 0; v < 4; ++v) {
        const float* fields[MOST_FIELDS];
        for (uint32_t n = 0; n < count; ++n) fields[n] = &lanes[n][2 * v];
        storeGroupedState(*g.filters[first + v], mode, fields);
    }
}

AVX2_CODE void lowpassQuad(const FilterGroup& g, uint32_t first) {
    const VoiceFilter& a = *g.filters[first];
    const VoiceFilter& b = *g.filters[first + 1];
    const VoiceFilter& c = *g.filters[first + 2];
    const VoiceFilter& d = *g.filters[first + 3];
    const __m256 k = quadOf(a.lpK, b.lpK, c.lpK, d.lpK);
    const __m256 p = quadOf(a.lpP, b.lpP, c.lpP, d.lpP);
    const __m256 r = quadOf(a.lpR, b.lpR, c.lpR, d.lpR);
    const __m256 oneSixth = _mm256_set1_ps(ONE_SIXTH);
    __m256 prevIn = stateOf(a.lpPrevIn, b.lpPrevIn, c.lpPrevIn, d.lpPrevIn);
    __m256 s1 = stateOf(a.lpStage1, b.lpStage1, c.lpStage1, d.lpStage1);
    __m256 s2 = stateOf(a.lpStage2, b.lpStage2, c.lpStage2, d.lpStage2);
    __m256 s3 = stateOf(a.lpStage3, b.lpStage3, c.lpStage3, d.lpStage3);
    __m256 s4 = stateOf(a.lpStage4, b.lpStage4, c.lpStage4, d.lpStage4);
    float* const* left = &g.left[first];
    float* const* right = &g.right[first];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        const __m256 in = frameOf(left, right, i);
        const __m256 x = _mm256_sub_ps(in, _mm256_mul_ps(r, s4));
        const __m256 y1 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, prevIn), _mm256_mul_ps(p, x)),
                                        _mm256_mul_ps(k, s1));
        const __m256 y2 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s1), _mm256_mul_ps(p, y1)),
                                        _mm256_mul_ps(k, s2));
        const __m256 y3 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s2), _mm256_mul_ps(p, y2)),
                                        _mm256_mul_ps(k, s3));
        const __m256 y4 = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(p, s3), _mm256_mul_ps(p, y3)),
                                        _mm256_mul_ps(k, s4));
        prevIn = x;
        s1 = y1;
        s2 = y2;
        s3 = y3;
        s4 = y4;
        const __m256 shaped =
            _mm256_sub_ps(y4, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(y4, y4), y4), oneSixth));
        storeFrame(left, right, i, shaped);
    }
    const __m256 state[MOST_FIELDS] = {prevIn, s1, s2, s3, s4};
    handBack(g, first, FILTER_LOWPASS, state, 5);
}

AVX2_CODE void highpassQuad(const FilterGroup& g, uint32_t first) {
    const VoiceFilter& a = *g.filters[first];
    const VoiceFilter& b = *g.filters[first + 1];
    const VoiceFilter& c = *g.filters[first + 2];
    const VoiceFilter& d = *g.filters[first + 3];
    const __m256 a1 = quadOf(a.hpA1, b.hpA1, c.hpA1, d.hpA1);
    const __m256 a2 = quadOf(a.hpA2, b.hpA2, c.hpA2, d.hpA2);
    const __m256 b0 = quadOf(a.hpB0, b.hpB0, c.hpB0, d.hpB0);
    const __m256 b1 = quadOf(a.hpB1, b.hpB1, c.hpB1, d.hpB1);
    const __m256 b2 = quadOf(a.hpB2, b.hpB2, c.hpB2, d.hpB2);
    __m256 in1 = stateOf(a.hpIn1, b.hpIn1, c.hpIn1, d.hpIn1);
    __m256 in2 = stateOf(a.hpIn2, b.hpIn2, c.hpIn2, d.hpIn2);
    __m256 out1 = stateOf(a.hpOut1, b.hpOut1, c.hpOut1, d.hpOut1);
    __m256 out2 = stateOf(a.hpOut2, b.hpOut2, c.hpOut2, d.hpOut2);
    float* const* left = &g.left[first];
    float* const* right = &g.right[first];
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        const __m256 in = frameOf(left, right, i);
        const __m256 y = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b1, in1), _mm256_mul_ps(b0, in)),
                                        _mm256_mul_ps(b2, in2)),
                          _mm256_mul_ps(a1, out1)),
            _mm256_mul_ps(a2, out2));
        in2 = in1;
        in1 = in;
        out2 = out1;
        out1 = y;
        storeFrame(left, right, i, y);
    }
    const __m256 state[4] = {in1, in2, out1, out2};
    handBack(g, first, FILTER_HIGHPASS, state, 4);
}

}  // namespace

AVX2_CODE void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, int32_t mode) {
    if (mode == FILTER_LOWPASS) {
        lowpassQuad(g, first);
    } else {
        highpassQuad(g, first);
    }
}
#else
void processFilterQuadAvx2(const FilterGroup& g, uint32_t first, int32_t mode) {
    processFilterPairSse2(g, first, mode);
    processFilterPairSse2(g, first + 2, mode);
}
#endif
