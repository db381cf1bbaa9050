// Sixteen lanes of AVX-512, the lane type of the AVX-512 kernels (the
// interface is checked in support/kernel_lanes.h). Every member is
// compiled for AVX-512 on its own, so only the kernels' AVX-512 file may
// call it.
#pragma once
#include <cstdint>

#include "support/avx2_build.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

#define AVX512_CODE __attribute__((target("avx2,avx512f")))

// GCC 12's plain forms of several AVX-512 operations start from an
// "undefined" vector, which its warnings and sanitizers report as read
// uninitialised; the zero-masked forms with every lane kept are the same
// instructions without that.
const __mmask16 ALL_LANES = 0xFFFF;

struct Avx512Lanes {
    static constexpr uint32_t WIDTH = 16;
    __m512 v;

    // Copies written out move the vector as one (see Avx2Lanes).
    Avx512Lanes() = default;
    AVX512_CODE Avx512Lanes(__m512 x) : v(x) {}
    AVX512_CODE Avx512Lanes(const Avx512Lanes& other) : v(other.v) {}
    AVX512_CODE Avx512Lanes& operator=(const Avx512Lanes& other) {
        v = other.v;
        return *this;
    }

    struct Ints {
        __m512i v;
        static AVX512_CODE Ints load(const int32_t* source) { return {_mm512_load_si512(source)}; }
        static AVX512_CODE Ints splat(int32_t x) { return {_mm512_set1_epi32(x)}; }
        AVX512_CODE Ints operator+(Ints other) const { return {_mm512_add_epi32(v, other.v)}; }
        AVX512_CODE Ints operator&(Ints other) const { return {_mm512_and_si512(v, other.v)}; }
        AVX512_CODE Ints operator|(Ints other) const { return {_mm512_or_si512(v, other.v)}; }
    };

    static AVX512_CODE Avx512Lanes splat(float x) { return {_mm512_set1_ps(x)}; }
    static AVX512_CODE Avx512Lanes load(const float* source) { return {_mm512_load_ps(source)}; }
    static AVX512_CODE Avx512Lanes loadAny(const float* source) { return {_mm512_loadu_ps(source)}; }
    static AVX512_CODE void store(float* destination, Avx512Lanes x) { _mm512_store_ps(destination, x.v); }
    static AVX512_CODE void storeAny(float* destination, Avx512Lanes x) { _mm512_storeu_ps(destination, x.v); }

    // Lane j of row r becomes lane r of row j: 4 x 4 transposes inside each
    // 128-bit quarter, then the quarters moved into place.
    // The unpacks are the zero-masked forms with every lane kept (see
    // ALL_LANES).
    static AVX512_CODE void transpose(Avx512Lanes* rows) {
        __m512 u[16];
        for (uint32_t g = 0; g < 4; ++g) {
            const __m512* r = &rows[4 * g].v;
            const __m512 t0 = _mm512_maskz_unpacklo_ps(ALL_LANES, r[0], r[1]);
            const __m512 t1 = _mm512_maskz_unpackhi_ps(ALL_LANES, r[0], r[1]);
            const __m512 t2 = _mm512_maskz_unpacklo_ps(ALL_LANES, r[2], r[3]);
            const __m512 t3 = _mm512_maskz_unpackhi_ps(ALL_LANES, r[2], r[3]);
            u[4 * g] = _mm512_shuffle_ps(t0, t2, 0x44);
            u[4 * g + 1] = _mm512_shuffle_ps(t0, t2, 0xEE);
            u[4 * g + 2] = _mm512_shuffle_ps(t1, t3, 0x44);
            u[4 * g + 3] = _mm512_shuffle_ps(t1, t3, 0xEE);
        }
        // u[4g + c] holds, in quarter q, rows 4g .. 4g + 3 of column 4q + c.
        for (uint32_t c = 0; c < 4; ++c) {
            const __m512 even01 = _mm512_shuffle_f32x4(u[c], u[4 + c], 0x88);
            const __m512 even23 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], 0x88);
            const __m512 odd01 = _mm512_shuffle_f32x4(u[c], u[4 + c], 0xDD);
            const __m512 odd23 = _mm512_shuffle_f32x4(u[8 + c], u[12 + c], 0xDD);
            rows[c].v = _mm512_shuffle_f32x4(even01, even23, 0x88);
            rows[8 + c].v = _mm512_shuffle_f32x4(even01, even23, 0xDD);
            rows[4 + c].v = _mm512_shuffle_f32x4(odd01, odd23, 0x88);
            rows[12 + c].v = _mm512_shuffle_f32x4(odd01, odd23, 0xDD);
        }
    }
    // The conversion rounds in the current mode, which is to nearest.
    static AVX512_CODE Ints roundToInts(Avx512Lanes x) { return {_mm512_maskz_cvtps_epi32(ALL_LANES, x.v)}; }
    // Zipped across the halves, then each narrowed with saturation, which
    // changes no value that fits 16 bits.
    static AVX512_CODE void storeInt16Pairs(int16_t* destination, Ints left, Ints right) {
        const __m512i lows = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i highs = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(destination),
            _mm512_maskz_cvtsepi32_epi16(ALL_LANES, _mm512_permutex2var_epi32(left.v, lows, right.v)));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(destination + 16),
            _mm512_maskz_cvtsepi32_epi16(ALL_LANES, _mm512_permutex2var_epi32(left.v, highs, right.v)));
    }
    static AVX512_CODE Ints bitsOf(Avx512Lanes x) { return {_mm512_castps_si512(x.v)}; }
    static AVX512_CODE uint32_t firstSetLane(Ints x) {
        const __mmask16 mask = _mm512_cmplt_epi32_mask(x.v, _mm512_setzero_si512());
        return mask ? uint32_t(__builtin_ctz(unsigned(mask))) : WIDTH;
    }
    static AVX512_CODE Avx512Lanes evenLanes(Avx512Lanes a, Avx512Lanes b) {
        const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        return {_mm512_permutex2var_ps(a.v, even, b.v)};
    }
    static AVX512_CODE void interleave(Avx512Lanes a, Avx512Lanes b, Avx512Lanes* low, Avx512Lanes* high) {
        const __m512i lows = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const __m512i highs = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        low->v = _mm512_permutex2var_ps(a.v, lows, b.v);
        high->v = _mm512_permutex2var_ps(a.v, highs, b.v);
    }
    AVX512_CODE Avx512Lanes swappedPairs() const { return {_mm512_permute_ps(v, 0xB1)}; }
    AVX512_CODE Avx512Lanes evenLanesTwice() const { return {_mm512_moveldup_ps(v)}; }
    AVX512_CODE Avx512Lanes oddLanesTwice() const { return {_mm512_movehdup_ps(v)}; }
    template <int SCALE>
    static AVX512_CODE Avx512Lanes gather(const float* base, Ints index) {
        return {_mm512_mask_i32gather_ps(_mm512_setzero_ps(), ALL_LANES, index.v, base, SCALE)};
    }
};

inline AVX512_CODE Avx512Lanes operator+(Avx512Lanes a, Avx512Lanes b) { return {_mm512_add_ps(a.v, b.v)}; }
inline AVX512_CODE Avx512Lanes operator-(Avx512Lanes a, Avx512Lanes b) { return {_mm512_sub_ps(a.v, b.v)}; }
inline AVX512_CODE Avx512Lanes operator*(Avx512Lanes a, Avx512Lanes b) { return {_mm512_mul_ps(a.v, b.v)}; }
inline AVX512_CODE Avx512Lanes lanesMin(Avx512Lanes a, Avx512Lanes b) {
    return {_mm512_maskz_min_ps(ALL_LANES, a.v, b.v)};
}
inline AVX512_CODE Avx512Lanes lanesMax(Avx512Lanes a, Avx512Lanes b) {
    return {_mm512_maskz_max_ps(ALL_LANES, a.v, b.v)};
}
inline AVX512_CODE bool anyGreater(Avx512Lanes a, Avx512Lanes b) {
    return _mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ) != 0;
}
inline AVX512_CODE Avx512Lanes whereGreater(Avx512Lanes a, Avx512Lanes b, Avx512Lanes value) {
    return {_mm512_maskz_mov_ps(_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ), value.v)};
}
inline AVX512_CODE Avx512Lanes flushTiny(Avx512Lanes x) {
    const __mmask16 normal = _mm512_test_epi32_mask(_mm512_castps_si512(x.v), _mm512_set1_epi32(0x7F800000));
    return {_mm512_maskz_mov_ps(normal, x.v)};
}
inline AVX512_CODE Avx512Lanes::Ints lanesAtLeast(Avx512Lanes a, Avx512Lanes b) {
    return {_mm512_maskz_set1_epi32(_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ), -1)};
}
inline AVX512_CODE Avx512Lanes::Ints lanesBelow(Avx512Lanes a, Avx512Lanes b) {
    return {_mm512_maskz_set1_epi32(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ), -1)};
}
// The render thread's flush-to-zero mode settles every result already.
inline AVX512_CODE Avx512Lanes settle(Avx512Lanes x) { return x; }
#endif
