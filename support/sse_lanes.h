// Four lanes of SSE2, the lane type of the SSE2 kernels and of the stereo
// stages on the SSE2 path (both interfaces are checked in
// support/kernel_lanes.h). SSE2 is the floor of every x86-64 build, so no
// target attribute is needed; only the SSE2 path's kernels use it.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

struct SseLanes {
    static constexpr uint32_t WIDTH = 4;
    __m128 v;

    struct Ints {
        __m128i v;
        static Ints load(const int32_t* source) {
            return {_mm_load_si128(reinterpret_cast<const __m128i*>(source))};
        }
        static Ints splat(int32_t x) { return {_mm_set1_epi32(x)}; }
        Ints operator+(Ints other) const { return {_mm_add_epi32(v, other.v)}; }
        Ints operator&(Ints other) const { return {_mm_and_si128(v, other.v)}; }
        Ints operator|(Ints other) const { return {_mm_or_si128(v, other.v)}; }
    };

    static SseLanes splat(float x) { return {_mm_set1_ps(x)}; }
    static SseLanes set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    // Two scalar moves clear the upper lanes themselves, so a loop that
    // builds a pair from memory each frame spends nothing on zeroing them.
    // (From values already in registers, set is the cheaper way.)
    static SseLanes pair(float a, float b) {
        return {_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b))};
    }
    static SseLanes load(const float* source) { return {_mm_load_ps(source)}; }
    static SseLanes loadAny(const float* source) { return {_mm_loadu_ps(source)}; }
    // The pair moves as one 64-bit value; copying it through a double keeps
    // any alignment of four bytes legal and compiles to the same single move.
    static SseLanes loadPair(const float* source) {
        double both;
        std::memcpy(&both, source, sizeof(both));
        return {_mm_castpd_ps(_mm_set_sd(both))};
    }
    static void store(float* destination, SseLanes x) { _mm_store_ps(destination, x.v); }
    static void storeAny(float* destination, SseLanes x) { _mm_storeu_ps(destination, x.v); }
    static void storePair(float* destination, SseLanes x) {
        double both = _mm_cvtsd_f64(_mm_castps_pd(x.v));
        std::memcpy(destination, &both, sizeof(both));
    }
    float lane0() const { return _mm_cvtss_f32(v); }
    float lane1() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    float lane2() const { return _mm_cvtss_f32(_mm_movehl_ps(v, v)); }
    float lane3() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    // The conversion rounds in the current mode, which is to nearest.
    static void roundPairToInt(SseLanes x, int32_t* first, int32_t* second) {
        __m128i rounded = _mm_cvtps_epi32(x.v);
        *first = _mm_cvtsi128_si32(rounded);
        *second = _mm_cvtsi128_si32(_mm_srli_si128(rounded, 4));
    }
    SseLanes swappedPair() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1))}; }
    SseLanes swappedPairs() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))}; }
    SseLanes evenLanesTwice() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 0, 0))}; }
    SseLanes oddLanesTwice() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1))}; }
    static SseLanes pairTwice(float a, float b) {
        __m128 both = pair(a, b).v;
        return {_mm_movelh_ps(both, both)};
    }
    SseLanes upperPair() const { return {_mm_movehl_ps(v, v)}; }

    static void transpose(SseLanes* rows) {
        _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v);
    }
    static Ints roundToInts(SseLanes x) { return {_mm_cvtps_epi32(x.v)}; }
    // The saturating pack changes no value that fits 16 bits.
    static void storeInt16Pairs(int16_t* destination, Ints left, Ints right) {
        const __m128i pairs =
            _mm_packs_epi32(_mm_unpacklo_epi32(left.v, right.v), _mm_unpackhi_epi32(left.v, right.v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), pairs);
    }
    static Ints bitsOf(SseLanes x) { return {_mm_castps_si128(x.v)}; }
    static uint32_t firstSetLane(Ints x) {
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(x.v));
        return mask ? uint32_t(__builtin_ctz(unsigned(mask))) : WIDTH;
    }
    static SseLanes evenLanes(SseLanes a, SseLanes b) {
        return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))};
    }
    static void interleave(SseLanes a, SseLanes b, SseLanes* low, SseLanes* high) {
        low->v = _mm_unpacklo_ps(a.v, b.v);
        high->v = _mm_unpackhi_ps(a.v, b.v);
    }
    // SSE2 has no gather: four loads, the offsets in 64 bits.
    template <int SCALE>
    static SseLanes gather(const float* base, Ints index) {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index.v);
        const int64_t step = SCALE / 4;
        return {_mm_setr_ps(base[at[0] * step], base[at[1] * step], base[at[2] * step],
                            base[at[3] * step])};
    }
};

inline SseLanes operator+(SseLanes a, SseLanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline SseLanes operator-(SseLanes a, SseLanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline SseLanes operator*(SseLanes a, SseLanes b) { return {_mm_mul_ps(a.v, b.v)}; }
// minps and maxps give their second operand when unordered.
inline SseLanes lanesMin(SseLanes a, SseLanes b) { return {_mm_min_ps(a.v, b.v)}; }
inline SseLanes lanesMax(SseLanes a, SseLanes b) { return {_mm_max_ps(a.v, b.v)}; }
inline bool anyGreater(SseLanes a, SseLanes b) {
    return _mm_movemask_ps(_mm_cmpgt_ps(a.v, b.v)) != 0;
}
inline SseLanes whereGreater(SseLanes a, SseLanes b, SseLanes value) {
    return {_mm_and_ps(_mm_cmpgt_ps(a.v, b.v), value.v)};
}
inline SseLanes::Ints lanesAtLeast(SseLanes a, SseLanes b) {
    return {_mm_castps_si128(_mm_cmpge_ps(a.v, b.v))};
}
inline SseLanes::Ints lanesBelow(SseLanes a, SseLanes b) {
    return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))};
}
// The render thread's flush-to-zero mode settles every result already.
inline SseLanes settle(SseLanes x) { return x; }
inline SseLanes flushTiny(SseLanes x) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i tiny = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(x.v), exponent), _mm_setzero_si128());
    return {_mm_andnot_ps(_mm_castsi128_ps(tiny), x.v)};
}
#endif
