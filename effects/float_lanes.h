// Four single-precision lanes that move together: the equaliser and the
// reverb keep their left and right (and paired) filter states side by side.
// Every operation is lane-wise and rounds exactly like the scalar operation,
// so results do not depend on whether the vector unit is used.
#pragma once
#include <cstdint>

// QUILLMOOR_PLAIN_LANES forces the plain path (to test it on x86-64).
#if defined(__SSE2__) && !defined(QUILLMOOR_PLAIN_LANES)
#include <emmintrin.h>

struct FloatLanes {
    __m128 v;
};

inline FloatLanes lanesZero() { return {_mm_setzero_ps()}; }
inline FloatLanes lanesSplat(float x) { return {_mm_set1_ps(x)}; }
inline FloatLanes lanesSet(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
// `source` must be 16-byte aligned.
inline FloatLanes lanesLoad(const float* source) { return {_mm_load_ps(source)}; }
inline void lanesStore(float* destination, FloatLanes x) { _mm_store_ps(destination, x.v); }
inline FloatLanes operator+(FloatLanes a, FloatLanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline FloatLanes operator-(FloatLanes a, FloatLanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline FloatLanes operator*(FloatLanes a, FloatLanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline float lane0(FloatLanes x) { return _mm_cvtss_f32(x.v); }
inline float lane1(FloatLanes x) { return _mm_cvtss_f32(_mm_shuffle_ps(x.v, x.v, 1)); }
inline float lane2(FloatLanes x) { return _mm_cvtss_f32(_mm_movehl_ps(x.v, x.v)); }
inline float lane3(FloatLanes x) { return _mm_cvtss_f32(_mm_shuffle_ps(x.v, x.v, 3)); }

#else

struct FloatLanes {
    float v[4];
};

inline FloatLanes lanesZero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
inline FloatLanes lanesSplat(float x) { return {{x, x, x, x}}; }
inline FloatLanes lanesSet(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline FloatLanes lanesLoad(const float* source) {
    return {{source[0], source[1], source[2], source[3]}};
}
inline void lanesStore(float* destination, FloatLanes x) {
    for (int i = 0; i < 4; ++i) destination[i] = x.v[i];
}
inline FloatLanes operator+(FloatLanes a, FloatLanes b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline FloatLanes operator-(FloatLanes a, FloatLanes b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline FloatLanes operator*(FloatLanes a, FloatLanes b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline float lane0(FloatLanes x) { return x.v[0]; }
inline float lane1(FloatLanes x) { return x.v[1]; }
inline float lane2(FloatLanes x) { return x.v[2]; }
inline float lane3(FloatLanes x) { return x.v[3]; }

#endif
