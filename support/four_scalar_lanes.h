// Four ScalarLanes side by side: the plain path's form of the stereo
// stages' four-lane vector (support/kernel_lanes.h lists what a stereo lane
// type gives), so a stereo stage on the plain path runs the scalar
// operations themselves, lane by lane. It is no kernel lane type of its own
// width: a four-lane kernel on the plain path runs over ScalarLanes.
#pragma once
#include <cstdint>

#include "support/maths.h"
#include "support/scalar_lanes.h"

struct FourScalarLanes {
    static constexpr uint32_t WIDTH = 4;
    ScalarLanes v[4];

    static FourScalarLanes splat(float x) { return set(x, x, x, x); }
    static FourScalarLanes set(float a, float b, float c, float d) { return {{{a}, {b}, {c}, {d}}}; }
    static FourScalarLanes pair(float a, float b) { return set(a, b, 0.0f, 0.0f); }
    static FourScalarLanes load(const float* source) {
        return set(source[0], source[1], source[2], source[3]);
    }
    static FourScalarLanes loadAny(const float* source) { return load(source); }
    static FourScalarLanes loadPair(const float* source) { return pair(source[0], source[1]); }
    static void store(float* destination, FourScalarLanes x) {
        for (uint32_t i = 0; i < 4; ++i) ScalarLanes::store(destination + i, x.v[i]);
    }
    static void storeAny(float* destination, FourScalarLanes x) { store(destination, x); }
    static void storePair(float* destination, FourScalarLanes x) {
        ScalarLanes::store(destination, x.v[0]);
        ScalarLanes::store(destination + 1, x.v[1]);
    }
    float lane0() const { return v[0].v; }
    float lane1() const { return v[1].v; }
    float lane2() const { return v[2].v; }
    float lane3() const { return v[3].v; }
    static void roundPairToInt(FourScalarLanes x, int32_t* first, int32_t* second) {
        *first = roundToInt(x.v[0].v);
        *second = roundToInt(x.v[1].v);
    }
    FourScalarLanes swappedPair() const { return {{v[1], v[0], v[2], v[3]}}; }
    FourScalarLanes swappedPairs() const { return {{v[1], v[0], v[3], v[2]}}; }
    FourScalarLanes evenLanesTwice() const { return {{v[0], v[0], v[2], v[2]}}; }
    FourScalarLanes oddLanesTwice() const { return {{v[1], v[1], v[3], v[3]}}; }
    static FourScalarLanes pairTwice(float a, float b) { return set(a, b, a, b); }
    FourScalarLanes upperPair() const { return {{v[2], v[3], v[2], v[3]}}; }
};

// Each lane by the ScalarLanes operation of the same name.
inline FourScalarLanes operator+(FourScalarLanes a, FourScalarLanes b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline FourScalarLanes operator-(FourScalarLanes a, FourScalarLanes b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline FourScalarLanes operator*(FourScalarLanes a, FourScalarLanes b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline FourScalarLanes lanesMin(FourScalarLanes a, FourScalarLanes b) {
    return {{lanesMin(a.v[0], b.v[0]), lanesMin(a.v[1], b.v[1]), lanesMin(a.v[2], b.v[2]),
             lanesMin(a.v[3], b.v[3])}};
}
inline FourScalarLanes lanesMax(FourScalarLanes a, FourScalarLanes b) {
    return {{lanesMax(a.v[0], b.v[0]), lanesMax(a.v[1], b.v[1]), lanesMax(a.v[2], b.v[2]),
             lanesMax(a.v[3], b.v[3])}};
}
inline bool anyGreater(FourScalarLanes a, FourScalarLanes b) {
    return anyGreater(a.v[0], b.v[0]) | anyGreater(a.v[1], b.v[1]) | anyGreater(a.v[2], b.v[2]) |
           anyGreater(a.v[3], b.v[3]);
}
inline FourScalarLanes whereGreater(FourScalarLanes a, FourScalarLanes b, FourScalarLanes value) {
    return {{whereGreater(a.v[0], b.v[0], value.v[0]), whereGreater(a.v[1], b.v[1], value.v[1]),
             whereGreater(a.v[2], b.v[2], value.v[2]), whereGreater(a.v[3], b.v[3], value.v[3])}};
}
