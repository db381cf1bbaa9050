// Four single-precision lanes that move together: a stereo stage keeps its
// left and right channel (and sometimes a second pair of states) side by
// side in one vector. Every operation works lane by lane and rounds exactly
// like the same scalar operation, so results never depend on whether the
// vector unit is used.
//
// PlainLanes is the portable form and the reference; SseLanes has the same
// interface and exists wherever SSE2 does, so one binary can compare the
// two. FloatLanes is the one the build uses (WasmLanes in a WebAssembly
// module built for SIMD); defining QUILLMOOR_PLAIN_LANES makes it the plain
// form on x86-64 too.
//
// SseLanes is also the SSE2 lane type of the lane kernels, which every
// vector width shares (ScalarLanes, SseLanes, Avx2Lanes, Avx512Lanes,
// WasmLanes): WIDTH lanes; splat; load and store (aligned to the vector)
// and loadAny and storeAny (any alignment); +, -, *, lanesMin and lanesMax
// (b's lane where unordered), anyGreater, whereGreater, flushTiny (zeros
// and subnormals become +0) and settle (a subnormal becomes a zero of its
// sign where no flush-to-zero mode does it, see float_mode.h); a
// WIDTH x WIDTH transpose of WIDTH rows; roundToInts (as roundToInt rounds)
// into Ints, which load, splat, add and mask; and gather<SCALE>, lane n
// reading base + index[n] * SCALE bytes.
#pragma once
#include <cstdint>
#include <cstring>

#include "support/maths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct PlainLanes {
    float v[4];

    static PlainLanes splat(float x) { return {{x, x, x, x}}; }
    static PlainLanes set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    // A left/right (or real/imaginary) pair in lanes 0 and 1, the others 0.
    static PlainLanes pair(float a, float b) { return {{a, b, 0.0f, 0.0f}}; }
    // `source` must be 16-byte aligned (the vector form needs it).
    static PlainLanes load(const float* source) {
        return {{source[0], source[1], source[2], source[3]}};
    }
    // Four consecutive floats, any alignment.
    static PlainLanes loadAny(const float* source) { return load(source); }
    // Two consecutive floats, any alignment, into lanes 0 and 1.
    static PlainLanes loadPair(const float* source) { return pair(source[0], source[1]); }
    // Stores take the lanes by value: a member call on an element of an
    // array of lanes keeps the compiler from holding the array in registers.
    static void store(float* destination, PlainLanes x) {
        for (int i = 0; i < 4; ++i) destination[i] = x.v[i];
    }
    static void storeAny(float* destination, PlainLanes x) { store(destination, x); }
    static void storePair(float* destination, PlainLanes x) {
        destination[0] = x.v[0];
        destination[1] = x.v[1];
    }
    float lane0() const { return v[0]; }
    float lane1() const { return v[1]; }
    float lane2() const { return v[2]; }
    float lane3() const { return v[3]; }
    // Lanes 0 and 1 rounded to integers as roundToInt rounds them: to
    // nearest, ties to even; out of range and NaN give the most negative.
    static void roundPairToInt(PlainLanes x, int32_t* first, int32_t* second) {
        *first = roundToInt(x.v[0]);
        *second = roundToInt(x.v[1]);
    }
    // Lanes 0 and 1 trade places.
    PlainLanes swappedPair() const { return {{v[1], v[0], v[2], v[3]}}; }
    // Lanes 0 and 1 trade places, and lanes 2 and 3.
    PlainLanes swappedPairs() const { return {{v[1], v[0], v[3], v[2]}}; }
    // A left/right pair in lanes 0 and 1 and again in lanes 2 and 3, for two
    // stages that run side by side on the same input.
    static PlainLanes pairTwice(float a, float b) { return {{a, b, a, b}}; }
    // Lanes 2 and 3 moved down to lanes 0 and 1 (and kept in 2 and 3).
    PlainLanes upperPair() const { return {{v[2], v[3], v[2], v[3]}}; }
};

inline PlainLanes operator+(PlainLanes a, PlainLanes b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline PlainLanes operator-(PlainLanes a, PlainLanes b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline PlainLanes operator*(PlainLanes a, PlainLanes b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
// Where a lane is unordered (a NaN on either side) both give b's lane, as
// the vector unit does: clamping NaN with lanesMin then lanesMax gives the
// first bound.
inline PlainLanes lanesMin(PlainLanes a, PlainLanes b) {
    return {{a.v[0] < b.v[0] ? a.v[0] : b.v[0], a.v[1] < b.v[1] ? a.v[1] : b.v[1],
             a.v[2] < b.v[2] ? a.v[2] : b.v[2], a.v[3] < b.v[3] ? a.v[3] : b.v[3]}};
}
inline PlainLanes lanesMax(PlainLanes a, PlainLanes b) {
    return {{a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1],
             a.v[2] > b.v[2] ? a.v[2] : b.v[2], a.v[3] > b.v[3] ? a.v[3] : b.v[3]}};
}
// Whether any lane of a is greater than the same lane of b.
inline bool anyGreater(PlainLanes a, PlainLanes b) {
    return (a.v[0] > b.v[0]) | (a.v[1] > b.v[1]) | (a.v[2] > b.v[2]) | (a.v[3] > b.v[3]);
}
// The lanes of value where a is greater than b, +0 in the others.
inline PlainLanes whereGreater(PlainLanes a, PlainLanes b, PlainLanes value) {
    return {{a.v[0] > b.v[0] ? value.v[0] : 0.0f, a.v[1] > b.v[1] ? value.v[1] : 0.0f,
             a.v[2] > b.v[2] ? value.v[2] : 0.0f, a.v[3] > b.v[3] ? value.v[3] : 0.0f}};
}

#if defined(__SSE2__)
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
    static SseLanes pairTwice(float a, float b) {
        __m128 both = pair(a, b).v;
        return {_mm_movelh_ps(both, both)};
    }
    SseLanes upperPair() const { return {_mm_movehl_ps(v, v)}; }

    static void transpose(SseLanes* rows) {
        _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v);
    }
    static Ints roundToInts(SseLanes x) { return {_mm_cvtps_epi32(x.v)}; }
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
// The render thread's flush-to-zero mode settles every result already.
inline SseLanes settle(SseLanes x) { return x; }
inline SseLanes flushTiny(SseLanes x) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i tiny = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(x.v), exponent), _mm_setzero_si128());
    return {_mm_andnot_ps(_mm_castsi128_ps(tiny), x.v)};
}
#endif

#if defined(__SSE2__) && !defined(QUILLMOOR_PLAIN_LANES)
using FloatLanes = SseLanes;
#elif defined(__wasm_simd128__) && !defined(QUILLMOOR_PLAIN_LANES)
#include "support/wasm_lanes.h"
using FloatLanes = WasmLanes;
#else
using FloatLanes = PlainLanes;
#endif
