// One lane: the plain path's form of every lane kernel, and the tail of the
// wider forms. Its operations are the scalar ones, so a kernel over it is
// the frame-by-frame model itself; the wider lane types give the same bits
// lane by lane (see support/kernel_lanes.h for the interface they share).
#pragma once
#include <cstdint>
#include <cstring>

#include "support/float_mode.h"
#include "support/maths.h"

struct ScalarLanes {
    static constexpr uint32_t WIDTH = 1;
    float v;

    struct Ints {
        int32_t v;
        static Ints load(const int32_t* source) { return {source[0]}; }
        static Ints splat(int32_t x) { return {x}; }
        Ints operator+(Ints other) const { return {int32_t(uint32_t(v) + uint32_t(other.v))}; }
        Ints operator&(Ints other) const { return {v & other.v}; }
        Ints operator|(Ints other) const { return {v | other.v}; }
    };

    static ScalarLanes splat(float x) { return {x}; }
    static ScalarLanes load(const float* source) { return {source[0]}; }
    static ScalarLanes loadAny(const float* source) { return {source[0]}; }
    static void store(float* destination, ScalarLanes x) { destination[0] = x.v; }
    static void storeAny(float* destination, ScalarLanes x) { destination[0] = x.v; }
    // A 1 x 1 transpose leaves the row as it is.
    static void transpose(ScalarLanes*) {}
    static Ints roundToInts(ScalarLanes x) { return {roundToInt(x.v)}; }
    static void storeInt16Pairs(int16_t* destination, Ints left, Ints right) {
        destination[0] = int16_t(left.v);
        destination[1] = int16_t(right.v);
    }
    static Ints bitsOf(ScalarLanes x) {
        int32_t bits;
        std::memcpy(&bits, &x.v, sizeof bits);
        return {bits};
    }
    // 0 when the lane's top bit is set, else 1 (WIDTH).
    static uint32_t firstSetLane(Ints x) { return x.v < 0 ? 0 : 1; }
    // Of the two lanes a, b: the even one (a) and the lanes zipped (a, b).
    static ScalarLanes evenLanes(ScalarLanes a, ScalarLanes) { return a; }
    static void interleave(ScalarLanes a, ScalarLanes b, ScalarLanes* low, ScalarLanes* high) {
        *low = a;
        *high = b;
    }
    // base[index * SCALE / 4]: SCALE is the bytes between neighbouring
    // indices, and the product is taken in 64 bits, as the gather does.
    template <int SCALE>
    static ScalarLanes gather(const float* base, Ints index) {
        return {base[int64_t(index.v) * (SCALE / 4)]};
    }
};

inline ScalarLanes operator+(ScalarLanes a, ScalarLanes b) { return {a.v + b.v}; }
inline ScalarLanes operator-(ScalarLanes a, ScalarLanes b) { return {a.v - b.v}; }
inline ScalarLanes operator*(ScalarLanes a, ScalarLanes b) { return {a.v * b.v}; }
inline ScalarLanes lanesMin(ScalarLanes a, ScalarLanes b) { return {a.v < b.v ? a.v : b.v}; }
inline ScalarLanes lanesMax(ScalarLanes a, ScalarLanes b) { return {a.v > b.v ? a.v : b.v}; }
inline bool anyGreater(ScalarLanes a, ScalarLanes b) { return a.v > b.v; }
inline ScalarLanes whereGreater(ScalarLanes a, ScalarLanes b, ScalarLanes value) {
    return {a.v > b.v ? value.v : 0.0f};
}
inline ScalarLanes::Ints lanesAtLeast(ScalarLanes a, ScalarLanes b) { return {a.v >= b.v ? -1 : 0}; }
inline ScalarLanes::Ints lanesBelow(ScalarLanes a, ScalarLanes b) { return {a.v < b.v ? -1 : 0}; }
// Zeros and denormals (an all-zero exponent) become +0.
inline ScalarLanes flushTiny(ScalarLanes x) {
    uint32_t bits;
    std::memcpy(&bits, &x.v, sizeof bits);
    return {(bits & 0x7F800000u) == 0 ? 0.0f : x.v};
}
// A subnormal lane becomes a zero of its sign where no flush-to-zero mode
// does that already (support/float_mode.h).
inline ScalarLanes settle(ScalarLanes x) { return {settleTiny(x.v)}; }
