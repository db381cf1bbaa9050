// The one family of lane types: ScalarLanes (one lane, the plain path),
// SseLanes, Avx2Lanes, Avx512Lanes and WasmLanes, each in a header of its
// own. Every operation rounds lane by lane as the scalar one does. The
// interface every kernel lane type gives is checked when the kernels are
// filled in for a type, and its list is givesKernelLanes below:
// - WIDTH lanes; splat; load and store (aligned to the vector), loadAny and
//   storeAny (any alignment);
// - +, -, *, lanesMin and lanesMax (b's lane where unordered), anyGreater,
//   whereGreater (value's lane where a > b, else +0), flushTiny (zeros and
//   subnormals become +0) and settle (a subnormal becomes a zero of its
//   sign where no flush-to-zero mode does it, see float_mode.h);
// - a WIDTH x WIDTH transpose of WIDTH rows; evenLanes(a, b), lanes 0, 2,
//   4, ... of the 2 WIDTH lanes a then b; interleave(a, b, low, high), the
//   lanes a0 b0 a1 b1 ... split into two vectors;
// - Ints, WIDTH 32-bit integers, which load, splat, add, AND and OR;
//   roundToInts (as roundToInt rounds), bitsOf (the float's bits),
//   lanesAtLeast and lanesBelow (all ones where a >= b, a < b; never where
//   unordered), firstSetLane (the first lane whose top bit is set, or
//   WIDTH); gather<SCALE>, lane n reading base + index[n] * SCALE bytes;
//   storeInt16Pairs, two Ints of values that fit 16 bits stored as 16-bit
//   pairs (left0, right0, left1, ...).
//
// The stereo stages (the equaliser, the transform's four-lane stages) keep
// a left/right pair, or two, in four lanes: SseLanes and WasmLanes give
// those operations too, and FourScalarLanes (four ScalarLanes) gives them
// on the plain path; givesStereoLanes lists them. The transform's stages
// keep complex values in pairs of lanes, over any type with pairs
// (givesComplexPairs: every type but ScalarLanes).
#pragma once
#include <cstdint>
#include <type_traits>

// The arithmetic every lane type gives, kernel and stereo alike.
template <typename Lanes>
constexpr bool givesLaneArithmetic() {
    // Only named, never read: every use below is unevaluated.
    const Lanes* lanes = nullptr;
    static_assert(std::is_same_v<decltype(Lanes::splat(0.0f)), Lanes>, "splat");
    static_assert(std::is_same_v<decltype(*lanes + *lanes), Lanes>, "+");
    static_assert(std::is_same_v<decltype(*lanes - *lanes), Lanes>, "-");
    static_assert(std::is_same_v<decltype(*lanes * *lanes), Lanes>, "*");
    static_assert(std::is_same_v<decltype(lanesMin(*lanes, *lanes)), Lanes>, "lanesMin");
    static_assert(std::is_same_v<decltype(lanesMax(*lanes, *lanes)), Lanes>, "lanesMax");
    static_assert(std::is_same_v<decltype(anyGreater(*lanes, *lanes)), bool>, "anyGreater");
    static_assert(std::is_same_v<decltype(whereGreater(*lanes, *lanes, *lanes)), Lanes>, "whereGreater");
    return true;
}

// True when Lanes gives the whole interface; a missing or mistyped
// operation stops the build at its line here.
template <typename Lanes>
constexpr bool givesKernelLanes() {
    using Ints = typename Lanes::Ints;
    // Only named, never read: every use below is unevaluated.
    const Lanes* lanes = nullptr;
    const Ints* intLanes = nullptr;
    Lanes* rows = nullptr;
    float* floats = nullptr;
    const int32_t* ints = nullptr;
    int16_t* shorts = nullptr;
    static_assert(std::is_same_v<decltype(Lanes::WIDTH), const uint32_t>, "WIDTH");
    static_assert(std::is_same_v<decltype(Lanes::load(floats)), Lanes>, "load");
    static_assert(std::is_same_v<decltype(Lanes::loadAny(floats)), Lanes>, "loadAny");
    static_assert(std::is_same_v<decltype(Lanes::store(floats, *lanes)), void>, "store");
    static_assert(std::is_same_v<decltype(Lanes::storeAny(floats, *lanes)), void>, "storeAny");
    static_assert(givesLaneArithmetic<Lanes>());
    static_assert(std::is_same_v<decltype(flushTiny(*lanes)), Lanes>, "flushTiny");
    static_assert(std::is_same_v<decltype(settle(*lanes)), Lanes>, "settle");
    static_assert(std::is_same_v<decltype(Lanes::transpose(rows)), void>, "transpose");
    static_assert(std::is_same_v<decltype(Lanes::roundToInts(*lanes)), Ints>, "roundToInts");
    static_assert(std::is_same_v<decltype(Lanes::template gather<4>(floats, *intLanes)), Lanes>, "gather");
    static_assert(std::is_same_v<decltype(Ints::load(ints)), Ints>, "Ints::load");
    static_assert(std::is_same_v<decltype(Ints::splat(0)), Ints>, "Ints::splat");
    static_assert(std::is_same_v<decltype(*intLanes + *intLanes), Ints>, "Ints +");
    static_assert(std::is_same_v<decltype(*intLanes & *intLanes), Ints>, "Ints &");
    static_assert(std::is_same_v<decltype(*intLanes | *intLanes), Ints>, "Ints |");
    static_assert(std::is_same_v<decltype(Lanes::bitsOf(*lanes)), Ints>, "bitsOf");
    static_assert(std::is_same_v<decltype(Lanes::storeInt16Pairs(shorts, *intLanes, *intLanes)), void>,
                  "storeInt16Pairs");
    static_assert(std::is_same_v<decltype(Lanes::firstSetLane(*intLanes)), uint32_t>, "firstSetLane");
    static_assert(std::is_same_v<decltype(lanesAtLeast(*lanes, *lanes)), Ints>, "lanesAtLeast");
    static_assert(std::is_same_v<decltype(lanesBelow(*lanes, *lanes)), Ints>, "lanesBelow");
    static_assert(std::is_same_v<decltype(Lanes::evenLanes(*lanes, *lanes)), Lanes>, "evenLanes");
    static_assert(std::is_same_v<decltype(Lanes::interleave(*lanes, *lanes, rows, rows)), void>,
                  "interleave");
    return true;
}

// True when Lanes holds complex values in pairs of lanes: each pair's lanes
// trade places, and the even (odd) lane of each pair fills the pair.
template <typename Lanes>
constexpr bool givesComplexPairs() {
    const Lanes* lanes = nullptr;
    static_assert(Lanes::WIDTH % 2 == 0, "pairs");
    static_assert(givesLaneArithmetic<Lanes>());
    static_assert(std::is_same_v<decltype(lanes->swappedPairs()), Lanes>, "swappedPairs");
    static_assert(std::is_same_v<decltype(lanes->evenLanesTwice()), Lanes>, "evenLanesTwice");
    static_assert(std::is_same_v<decltype(lanes->oddLanesTwice()), Lanes>, "oddLanesTwice");
    return true;
}

// True when Lanes gives the stereo stages' four lanes: the arithmetic and
// these.
template <typename Lanes>
constexpr bool givesStereoLanes() {
    const Lanes* lanes = nullptr;
    float* floats = nullptr;
    int32_t* ints = nullptr;
    static_assert(Lanes::WIDTH == 4, "four lanes");
    static_assert(givesComplexPairs<Lanes>());
    // a, b, c, d in lanes 0 to 3.
    static_assert(std::is_same_v<decltype(Lanes::set(0.0f, 0.0f, 0.0f, 0.0f)), Lanes>, "set");
    // A left/right (or real/imaginary) pair in lanes 0 and 1, the others 0.
    static_assert(std::is_same_v<decltype(Lanes::pair(0.0f, 0.0f)), Lanes>, "pair");
    // The pair again in lanes 2 and 3, for two stages side by side.
    static_assert(std::is_same_v<decltype(Lanes::pairTwice(0.0f, 0.0f)), Lanes>, "pairTwice");
    static_assert(std::is_same_v<decltype(Lanes::load(floats)), Lanes>, "load");
    static_assert(std::is_same_v<decltype(Lanes::store(floats, *lanes)), void>, "store");
    // Two consecutive floats, any alignment, in lanes 0 and 1.
    static_assert(std::is_same_v<decltype(Lanes::loadPair(floats)), Lanes>, "loadPair");
    static_assert(std::is_same_v<decltype(Lanes::storePair(floats, *lanes)), void>, "storePair");
    static_assert(std::is_same_v<decltype(lanes->lane0()), float>, "lane0");
    static_assert(std::is_same_v<decltype(lanes->lane1()), float>, "lane1");
    static_assert(std::is_same_v<decltype(lanes->lane2()), float>, "lane2");
    static_assert(std::is_same_v<decltype(lanes->lane3()), float>, "lane3");
    // Lanes 0 and 1 as roundToInt rounds them.
    static_assert(std::is_same_v<decltype(Lanes::roundPairToInt(*lanes, ints, ints)), void>,
                  "roundPairToInt");
    // Lanes 0 and 1 trade places (and lanes 2 and 3 keep theirs).
    static_assert(std::is_same_v<decltype(lanes->swappedPair()), Lanes>, "swappedPair");
    // Lanes 2 and 3 moved down to lanes 0 and 1 (and kept in 2 and 3).
    static_assert(std::is_same_v<decltype(lanes->upperPair()), Lanes>, "upperPair");
    static_assert(givesLaneArithmetic<Lanes>());
    return true;
}
