// Eight lanes of AVX2, the lane type of the AVX2 kernels (the interface is
// checked in support/kernel_lanes.h). Every member is compiled for AVX2
// on its own, so only code built for that target may call it: the
// kernels' AVX2 file, and the AVX-512 file, whose target includes it.
#pragma once
#include <cstdint>

#include "support/avx2_build.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

struct Avx2Lanes {
    static constexpr uint32_t WIDTH = 8;
    __m256 v;

    // Copies written out move the vector as one: copied as a plain
    // aggregate, GCC moves a 32-byte record through integer registers.
    Avx2Lanes() = default;
    AVX2_CODE Avx2Lanes(__m256 x) : v(x) {}
    AVX2_CODE Avx2Lanes(const Avx2Lanes& other) : v(other.v) {}
    AVX2_CODE Avx2Lanes& operator=(const Avx2Lanes& other) {
        v = other.v;
        return *this;
    }

    struct Ints {
        __m256i v;
        static AVX2_CODE Ints load(const int32_t* source) {
            return {_mm256_load_si256(reinterpret_cast<const __m256i*>(source))};
        }
        static AVX2_CODE Ints splat(int32_t x) { return {_mm256_set1_epi32(x)}; }
        AVX2_CODE Ints operator+(Ints other) const { return {_mm256_add_epi32(v, other.v)}; }
        AVX2_CODE Ints operator&(Ints other) const { return {_mm256_and_si256(v, other.v)}; }
        AVX2_CODE Ints operator|(Ints other) const { return {_mm256_or_si256(v, other.v)}; }
    };

    static AVX2_CODE Avx2Lanes splat(float x) { return {_mm256_set1_ps(x)}; }
    static AVX2_CODE Avx2Lanes load(const float* source) { return {_mm256_load_ps(source)}; }
    static AVX2_CODE Avx2Lanes loadAny(const float* source) { return {_mm256_loadu_ps(source)}; }
    static AVX2_CODE void store(float* destination, Avx2Lanes x) { _mm256_store_ps(destination, x.v); }
    static AVX2_CODE void storeAny(float* destination, Avx2Lanes x) { _mm256_storeu_ps(destination, x.v); }

    // Lane j of row r becomes lane r of row j.
    static AVX2_CODE void transpose(Avx2Lanes* rows) {
        const __m256 t0 = _mm256_unpacklo_ps(rows[0].v, rows[1].v);
        const __m256 t1 = _mm256_unpackhi_ps(rows[0].v, rows[1].v);
        const __m256 t2 = _mm256_unpacklo_ps(rows[2].v, rows[3].v);
        const __m256 t3 = _mm256_unpackhi_ps(rows[2].v, rows[3].v);
        const __m256 t4 = _mm256_unpacklo_ps(rows[4].v, rows[5].v);
        const __m256 t5 = _mm256_unpackhi_ps(rows[4].v, rows[5].v);
        const __m256 t6 = _mm256_unpacklo_ps(rows[6].v, rows[7].v);
        const __m256 t7 = _mm256_unpackhi_ps(rows[6].v, rows[7].v);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44);
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44);
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44);
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44);
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        rows[0].v = _mm256_permute2f128_ps(u0, u4, 0x20);
        rows[1].v = _mm256_permute2f128_ps(u1, u5, 0x20);
        rows[2].v = _mm256_permute2f128_ps(u2, u6, 0x20);
        rows[3].v = _mm256_permute2f128_ps(u3, u7, 0x20);
        rows[4].v = _mm256_permute2f128_ps(u0, u4, 0x31);
        rows[5].v = _mm256_permute2f128_ps(u1, u5, 0x31);
        rows[6].v = _mm256_permute2f128_ps(u2, u6, 0x31);
        rows[7].v = _mm256_permute2f128_ps(u3, u7, 0x31);
    }
    // The conversion rounds in the current mode, which is to nearest.
    static AVX2_CODE Ints roundToInts(Avx2Lanes x) { return {_mm256_cvtps_epi32(x.v)}; }
    // Unpacked and packed within each half, which leaves the pairs in
    // order; the saturating pack changes no value that fits 16 bits.
    static AVX2_CODE void storeInt16Pairs(int16_t* destination, Ints left, Ints right) {
        const __m256i pairs = _mm256_packs_epi32(_mm256_unpacklo_epi32(left.v, right.v),
                                                 _mm256_unpackhi_epi32(left.v, right.v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), pairs);
    }
    static AVX2_CODE Ints bitsOf(Avx2Lanes x) { return {_mm256_castps_si256(x.v)}; }
    static AVX2_CODE uint32_t firstSetLane(Ints x) {
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(x.v));
        return mask ? uint32_t(__builtin_ctz(unsigned(mask))) : WIDTH;
    }
    // Lanes 0, 2 | 4, 6 of a, then of b, within each half; then the middle
    // quarters swapped into order.
    static AVX2_CODE Avx2Lanes evenLanes(Avx2Lanes a, Avx2Lanes b) {
        const __m256 mixed = _mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0));
        return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), 0xD8))};
    }
    static AVX2_CODE void interleave(Avx2Lanes a, Avx2Lanes b, Avx2Lanes* low, Avx2Lanes* high) {
        const __m256 lows = _mm256_unpacklo_ps(a.v, b.v);
        const __m256 highs = _mm256_unpackhi_ps(a.v, b.v);
        low->v = _mm256_permute2f128_ps(lows, highs, 0x20);
        high->v = _mm256_permute2f128_ps(lows, highs, 0x31);
    }
    // Lanes 0 and 1, 2 and 3, ... trade places.
    AVX2_CODE Avx2Lanes swappedPairs() const { return {_mm256_permute_ps(v, 0xB1)}; }
    AVX2_CODE Avx2Lanes evenLanesTwice() const { return {_mm256_moveldup_ps(v)}; }
    AVX2_CODE Avx2Lanes oddLanesTwice() const { return {_mm256_movehdup_ps(v)}; }
    template <int SCALE>
    static AVX2_CODE Avx2Lanes gather(const float* base, Ints index) {
        return {_mm256_i32gather_ps(base, index.v, SCALE)};
    }
};

inline AVX2_CODE Avx2Lanes operator+(Avx2Lanes a, Avx2Lanes b) { return {_mm256_add_ps(a.v, b.v)}; }
inline AVX2_CODE Avx2Lanes operator-(Avx2Lanes a, Avx2Lanes b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline AVX2_CODE Avx2Lanes operator*(Avx2Lanes a, Avx2Lanes b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline AVX2_CODE Avx2Lanes lanesMin(Avx2Lanes a, Avx2Lanes b) { return {_mm256_min_ps(a.v, b.v)}; }
inline AVX2_CODE Avx2Lanes lanesMax(Avx2Lanes a, Avx2Lanes b) { return {_mm256_max_ps(a.v, b.v)}; }
inline AVX2_CODE bool anyGreater(Avx2Lanes a, Avx2Lanes b) {
    return _mm256_movemask_ps(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)) != 0;
}
inline AVX2_CODE Avx2Lanes whereGreater(Avx2Lanes a, Avx2Lanes b, Avx2Lanes value) {
    return {_mm256_and_ps(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ), value.v)};
}
inline AVX2_CODE Avx2Lanes::Ints lanesAtLeast(Avx2Lanes a, Avx2Lanes b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ))};
}
inline AVX2_CODE Avx2Lanes::Ints lanesBelow(Avx2Lanes a, Avx2Lanes b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ))};
}
// The render thread's flush-to-zero mode settles every result already.
inline AVX2_CODE Avx2Lanes settle(Avx2Lanes x) { return x; }
inline AVX2_CODE Avx2Lanes flushTiny(Avx2Lanes x) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    const __m256i tiny =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(x.v), exponent), _mm256_setzero_si256());
    return {_mm256_andnot_ps(_mm256_castsi256_ps(tiny), x.v)};
}
#endif
