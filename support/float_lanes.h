// Four single-precision lanes that move together: a stereo stage keeps its
// left and right channel (and sometimes a second pair of states) side by
// side in one vector. Every operation works lane by lane and rounds exactly
// like the same scalar operation, so results never depend on whether the
// vector unit is used.
//
// PlainLanes is the portable form and the reference; SseLanes
// (support/sse_lanes.h) has the same interface and exists wherever SSE2
// does, so one binary can compare the two. FloatLanes is the one the build
// uses (WasmLanes in a WebAssembly module built for SIMD); defining
// QUILLMOOR_PLAIN_LANES makes it the plain form on x86-64 too. SseLanes and
// WasmLanes are kernel lane types as well (support/kernel_lanes.h).
#pragma once
#include <cstdint>
#include <cstring>

#include "support/maths.h"
#include "support/sse_lanes.h"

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

#if defined(__SSE2__) && !defined(QUILLMOOR_PLAIN_LANES)
using FloatLanes = SseLanes;
#elif defined(__wasm_simd128__) && !defined(QUILLMOOR_PLAIN_LANES)
#include "support/wasm_lanes.h"
using FloatLanes = WasmLanes;
#else
using FloatLanes = PlainLanes;
#endif
