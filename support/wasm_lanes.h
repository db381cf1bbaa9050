// Four lanes of WebAssembly SIMD, the lane type of the SIMD128 kernels
// (the interface is checked in support/kernel_lanes.h), written over
// wasm_simd128.h itself. Where the x86 forms lean on how SSE treats NaN
// and the range of a conversion, this one says so itself: min and max take
// the pseudo-minimum and pseudo-maximum with the operands turned round,
// which give b's lane when unordered, and the conversion to integers gives
// the most negative one for NaN and anything out of range, as roundToInt.
#pragma once
#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

struct WasmLanes {
    static constexpr uint32_t WIDTH = 4;
    v128_t v;

    struct Ints {
        v128_t v;
        static Ints load(const int32_t* source) { return {wasm_v128_load(source)}; }
        static Ints splat(int32_t x) { return {wasm_i32x4_splat(x)}; }
        Ints operator+(Ints other) const { return {wasm_i32x4_add(v, other.v)}; }
        Ints operator&(Ints other) const { return {wasm_v128_and(v, other.v)}; }
        Ints operator|(Ints other) const { return {wasm_v128_or(v, other.v)}; }
    };

    static WasmLanes splat(float x) { return {wasm_f32x4_splat(x)}; }
    static WasmLanes load(const float* source) { return {wasm_v128_load(source)}; }
    static WasmLanes loadAny(const float* source) { return {wasm_v128_load(source)}; }
    static void store(float* destination, WasmLanes x) { wasm_v128_store(destination, x.v); }
    static void storeAny(float* destination, WasmLanes x) { wasm_v128_store(destination, x.v); }

    // The stereo stages' operations (support/kernel_lanes.h).
    static WasmLanes set(float a, float b, float c, float d) { return {wasm_f32x4_make(a, b, c, d)}; }
    static WasmLanes pair(float a, float b) { return {wasm_f32x4_make(a, b, 0.0f, 0.0f)}; }
    static WasmLanes loadPair(const float* source) { return {wasm_v128_load64_zero(source)}; }
    static void storePair(float* destination, WasmLanes x) { wasm_v128_store64_lane(destination, x.v, 0); }
    float lane0() const { return wasm_f32x4_extract_lane(v, 0); }
    float lane1() const { return wasm_f32x4_extract_lane(v, 1); }
    float lane2() const { return wasm_f32x4_extract_lane(v, 2); }
    float lane3() const { return wasm_f32x4_extract_lane(v, 3); }
    static void roundPairToInt(WasmLanes x, int32_t* first, int32_t* second) {
        const v128_t rounded = roundToInts(x).v;
        *first = wasm_i32x4_extract_lane(rounded, 0);
        *second = wasm_i32x4_extract_lane(rounded, 1);
    }
    WasmLanes swappedPair() const { return {wasm_i32x4_shuffle(v, v, 1, 0, 2, 3)}; }
    WasmLanes swappedPairs() const { return {wasm_i32x4_shuffle(v, v, 1, 0, 3, 2)}; }
    WasmLanes evenLanesTwice() const { return {wasm_i32x4_shuffle(v, v, 0, 0, 2, 2)}; }
    WasmLanes oddLanesTwice() const { return {wasm_i32x4_shuffle(v, v, 1, 1, 3, 3)}; }
    static WasmLanes pairTwice(float a, float b) { return {wasm_f32x4_make(a, b, a, b)}; }
    WasmLanes upperPair() const { return {wasm_i32x4_shuffle(v, v, 2, 3, 2, 3)}; }

    // Lane j of row r becomes lane r of row j.
    static void transpose(WasmLanes* rows) {
        const v128_t t0 = wasm_i32x4_shuffle(rows[0].v, rows[1].v, 0, 4, 1, 5);
        const v128_t t1 = wasm_i32x4_shuffle(rows[0].v, rows[1].v, 2, 6, 3, 7);
        const v128_t t2 = wasm_i32x4_shuffle(rows[2].v, rows[3].v, 0, 4, 1, 5);
        const v128_t t3 = wasm_i32x4_shuffle(rows[2].v, rows[3].v, 2, 6, 3, 7);
        rows[0].v = wasm_i32x4_shuffle(t0, t2, 0, 1, 4, 5);
        rows[1].v = wasm_i32x4_shuffle(t0, t2, 2, 3, 6, 7);
        rows[2].v = wasm_i32x4_shuffle(t1, t3, 0, 1, 4, 5);
        rows[3].v = wasm_i32x4_shuffle(t1, t3, 2, 3, 6, 7);
    }
    // Rounded to nearest, ties to even; the saturating conversion would
    // give the nearest bound out of range and 0 for NaN, so those lanes
    // (all that do not compare inside the range) take the most negative.
    static Ints roundToInts(WasmLanes x) {
        const v128_t rounded = wasm_f32x4_nearest(x.v);
        const v128_t inside = wasm_v128_and(wasm_f32x4_ge(rounded, wasm_f32x4_splat(-2147483648.0f)),
                                            wasm_f32x4_lt(rounded, wasm_f32x4_splat(2147483648.0f)));
        return {wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(rounded), wasm_i32x4_splat(INT32_MIN), inside)};
    }
    // The saturating narrowing changes no value that fits 16 bits.
    static void storeInt16Pairs(int16_t* destination, Ints left, Ints right) {
        wasm_v128_store(destination,
                        wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(left.v, right.v, 0, 4, 1, 5),
                                                wasm_i32x4_shuffle(left.v, right.v, 2, 6, 3, 7)));
    }
    static Ints bitsOf(WasmLanes x) { return {x.v}; }
    static uint32_t firstSetLane(Ints x) {
        const uint32_t mask = wasm_i32x4_bitmask(x.v);
        return mask ? uint32_t(__builtin_ctz(mask)) : WIDTH;
    }
    static WasmLanes evenLanes(WasmLanes a, WasmLanes b) {
        return {wasm_i32x4_shuffle(a.v, b.v, 0, 2, 4, 6)};
    }
    static void interleave(WasmLanes a, WasmLanes b, WasmLanes* low, WasmLanes* high) {
        low->v = wasm_i32x4_shuffle(a.v, b.v, 0, 4, 1, 5);
        high->v = wasm_i32x4_shuffle(a.v, b.v, 2, 6, 3, 7);
    }
    // No gather instruction: four loads, the offsets in 64 bits.
    template <int SCALE>
    static WasmLanes gather(const float* base, Ints index) {
        const int64_t step = SCALE / 4;
        return {wasm_f32x4_make(base[wasm_i32x4_extract_lane(index.v, 0) * step],
                                base[wasm_i32x4_extract_lane(index.v, 1) * step],
                                base[wasm_i32x4_extract_lane(index.v, 2) * step],
                                base[wasm_i32x4_extract_lane(index.v, 3) * step])};
    }
};

inline WasmLanes operator+(WasmLanes a, WasmLanes b) { return {wasm_f32x4_add(a.v, b.v)}; }
inline WasmLanes operator-(WasmLanes a, WasmLanes b) { return {wasm_f32x4_sub(a.v, b.v)}; }
inline WasmLanes operator*(WasmLanes a, WasmLanes b) { return {wasm_f32x4_mul(a.v, b.v)}; }
// pmin(b, a) is a < b ? a : b, and pmax(b, a) is b < a ? a : b.
inline WasmLanes lanesMin(WasmLanes a, WasmLanes b) { return {wasm_f32x4_pmin(b.v, a.v)}; }
inline WasmLanes lanesMax(WasmLanes a, WasmLanes b) { return {wasm_f32x4_pmax(b.v, a.v)}; }
inline bool anyGreater(WasmLanes a, WasmLanes b) { return wasm_v128_any_true(wasm_f32x4_gt(a.v, b.v)); }
inline WasmLanes whereGreater(WasmLanes a, WasmLanes b, WasmLanes value) {
    return {wasm_v128_and(wasm_f32x4_gt(a.v, b.v), value.v)};
}
inline WasmLanes::Ints lanesAtLeast(WasmLanes a, WasmLanes b) { return {wasm_f32x4_ge(a.v, b.v)}; }
inline WasmLanes::Ints lanesBelow(WasmLanes a, WasmLanes b) { return {wasm_f32x4_lt(a.v, b.v)}; }
// Lanes with an all-zero exponent.
inline v128_t tinyLanes(WasmLanes x) {
    return wasm_i32x4_eq(wasm_v128_and(x.v, wasm_i32x4_splat(0x7F800000)), wasm_i32x4_splat(0));
}
inline WasmLanes flushTiny(WasmLanes x) { return {wasm_v128_andnot(x.v, tinyLanes(x))}; }
// WebAssembly has no flush-to-zero mode: a subnormal lane keeps its sign
// bit alone.
inline WasmLanes settle(WasmLanes x) {
    return {wasm_v128_andnot(x.v, wasm_v128_and(tinyLanes(x), wasm_i32x4_splat(0x7FFFFFFF)))};
}
#endif
