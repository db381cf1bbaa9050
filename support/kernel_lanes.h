// The interface every kernel lane type gives (ScalarLanes, SseLanes,
// Avx2Lanes, Avx512Lanes, WasmLanes, each in a header of its own), checked
// when the kernels are filled in for a type: WIDTH lanes; splat; load and
// store (aligned to the vector) and loadAny and storeAny (any alignment);
// +, -, *, lanesMin and lanesMax (b's lane where unordered), anyGreater,
// whereGreater, flushTiny (zeros and subnormals become +0) and settle (a
// subnormal becomes a zero of its sign where no flush-to-zero mode does it,
// see float_mode.h); a WIDTH x WIDTH transpose of WIDTH rows; roundToInts
// (as roundToInt rounds) into Ints, which load, splat, add and mask; and
// gather<SCALE>, lane n reading base + index[n] * SCALE bytes. Every
// operation rounds lane by lane as the scalar one does.
#pragma once
#include <cstdint>
#include <type_traits>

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
    static_assert(std::is_same_v<decltype(Lanes::WIDTH), const uint32_t>, "WIDTH");
    static_assert(std::is_same_v<decltype(Lanes::splat(0.0f)), Lanes>, "splat");
    static_assert(std::is_same_v<decltype(Lanes::load(floats)), Lanes>, "load");
    static_assert(std::is_same_v<decltype(Lanes::loadAny(floats)), Lanes>, "loadAny");
    static_assert(std::is_same_v<decltype(Lanes::store(floats, *lanes)), void>, "store");
    static_assert(std::is_same_v<decltype(Lanes::storeAny(floats, *lanes)), void>, "storeAny");
    static_assert(std::is_same_v<decltype(*lanes + *lanes), Lanes>, "+");
    static_assert(std::is_same_v<decltype(*lanes - *lanes), Lanes>, "-");
    static_assert(std::is_same_v<decltype(*lanes * *lanes), Lanes>, "*");
    static_assert(std::is_same_v<decltype(lanesMin(*lanes, *lanes)), Lanes>, "lanesMin");
    static_assert(std::is_same_v<decltype(lanesMax(*lanes, *lanes)), Lanes>, "lanesMax");
    static_assert(std::is_same_v<decltype(anyGreater(*lanes, *lanes)), bool>, "anyGreater");
    static_assert(std::is_same_v<decltype(whereGreater(*lanes, *lanes, *lanes)), Lanes>, "whereGreater");
    static_assert(std::is_same_v<decltype(flushTiny(*lanes)), Lanes>, "flushTiny");
    static_assert(std::is_same_v<decltype(settle(*lanes)), Lanes>, "settle");
    static_assert(std::is_same_v<decltype(Lanes::transpose(rows)), void>, "transpose");
    static_assert(std::is_same_v<decltype(Lanes::roundToInts(*lanes)), Ints>, "roundToInts");
    static_assert(std::is_same_v<decltype(Lanes::template gather<4>(floats, *intLanes)), Lanes>, "gather");
    static_assert(std::is_same_v<decltype(Ints::load(ints)), Ints>, "Ints::load");
    static_assert(std::is_same_v<decltype(Ints::splat(0)), Ints>, "Ints::splat");
    static_assert(std::is_same_v<decltype(*intLanes + *intLanes), Ints>, "Ints +");
    static_assert(std::is_same_v<decltype(*intLanes & *intLanes), Ints>, "Ints &");
    return true;
}
