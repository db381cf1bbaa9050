/*
 * Pins the support library's exact results for the generator, the maths functions, aligned memory
 * and, on x86-64, the flush-to-zero mode. Many of these results are edge cases (NaN, signed zero,
 * out-of-range values) that later stages rely on bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/float_mode.h"
#include "support/maths.h"
#include "support/memory.h"
#include "support/random.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

static uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

TEST(Random, ParkMillerSequenceFromStateOne) {
    // Each step multiplies the state by 16807 modulo 2147483647 (2^31 - 1). Starting from 1, the
    // first value is 16807.
    Random r = {1};
    const uint32_t expected[] = {16807u, 282475249u, 1622650073u, 984943658u, 1144108930u};
    for (uint32_t value : expected) EXPECT_EQ(r.next(), value);
}

TEST(Random, MatchesTheModularProductOverManyStates) {
    Random r = {12345};
    for (int i = 0; i < 100000; ++i) {
        // The product is formed in 64 bits so it cannot wrap before the modulo.
        uint64_t expected = uint64_t(r.state) * 16807u % 2147483647u;
        ASSERT_EQ(r.next(), expected);
    }
}

TEST(Random, StateZeroStaysZeroAndNextUnitIsZero) {
    // 0 times anything is 0, so state zero never leaves zero.
    Random r = {0};
    EXPECT_EQ(r.next(), 0u);
    EXPECT_EQ(r.nextUnit(), 0.0f);
}

TEST(Random, NextUnitRoundsTheTopStatesToOne) {
    Random r = {1};
    // The scale is close to 1/2147483647. 16807 maps to about 7.8e-6.
    EXPECT_EQ(r.nextUnit(), float(16807) * 4.656613e-10f);
    Random top = {0};
    // 2147483646 is -1 modulo the prime, so the next state is 2147483647 - 16807 = 2147466840.
    // Scaled, that is about 0.9999922, and float rounding may carry it up to 1.
    top.state = 2147483646u;  // next state is 2147483647 - 16807
    float u = top.nextUnit();
    EXPECT_GT(u, 0.99999f);
    EXPECT_LE(u, 1.0f);
}

struct PowCase {
    float base, exponent, expected;
};

TEST(Maths, PowSpecialCases) {
    const PowCase cases[] = {
        {0.0f, -1.0f, 0.0f},     {-2.0f, 3.0f, 0.0f},       {2.0f, 10.0f, 1024.0f},
        {5.0f, 0.0f, 1.0f},      {2.0f, 20000.0f, INFINITY}, {2.0f, -20000.0f, 0.0f},
        {INFINITY, 2.0f, 0.0f},  {4.0f, 0.5f, 2.0f},
    };
    for (const PowCase& c : cases) {
        EXPECT_EQ(Math::pow(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
    }
    EXPECT_EQ(bitsOf(Math::pow(-0.0f, 2.0f)), bitsOf(-0.0f));
    EXPECT_TRUE(std::isnan(Math::pow(NAN, 1.0f)));
}

TEST(Maths, MaxGivesTheSecondArgumentOnTiesAndNaN) {
    EXPECT_TRUE(std::isnan(Math::max(1.0f, NAN)));
    EXPECT_EQ(Math::max(NAN, 1.0f), 1.0f);
    // Math::max returns the first argument only when it is strictly greater, so max(+0, -0) gives
    // -0.
    EXPECT_EQ(bitsOf(Math::max(0.0f, -0.0f)), bitsOf(-0.0f));
    EXPECT_EQ(Math::max(2.0f, 1.0f), 2.0f);
}

TEST(Maths, ClampFloatAndUnsigned) {
    // The bounds come first and last, with the value in the middle: clamp(1, 0.5, 10) raises 0.5
    // to 1.
    EXPECT_EQ(Math::clamp(1.0f, 0.5f, 10.0f), 1.0f);
    EXPECT_EQ(Math::clamp(1.0f, 12.0f, 10.0f), 10.0f);
    EXPECT_EQ(Math::clamp(1.0f, 5.0f, 10.0f), 5.0f);
    // A NaN value passes through the clamp unchanged.
    EXPECT_TRUE(std::isnan(Math::clamp(1.0f, NAN, 10.0f)));
    EXPECT_EQ(Math::clamp(1u, 0xFFFFFFFFu, 192000u), 192000u);
    EXPECT_EQ(Math::min(3u, 0xFFFFFFFFu), 3u);
}

TEST(Maths, WrapTwoPiKeepsTheSign) {
    // 7 - 6.2831855 = 0.7168145. Negative inputs keep their sign and are not moved into 0..2π.
    EXPECT_FLOAT_EQ(Math::wrapTwoPi(7.0f), 0.7168145f);
    EXPECT_EQ(Math::wrapTwoPi(-1.0f), -1.0f);
    EXPECT_EQ(Math::wrapTwoPi(TWO_PI), 0.0f);
}

TEST(Maths, TranscendentalsAndConstants) {
    EXPECT_EQ(PI, 3.1415927f);
    EXPECT_EQ(TWO_PI, 6.2831855f);
    EXPECT_EQ(Math::exp(0.0f), 1.0f);
    EXPECT_EQ(Math::exp(1000.0f), INFINITY);
    EXPECT_EQ(Math::exp(-1000.0f), 0.0f);
    EXPECT_EQ(Math::exp(INFINITY), INFINITY);
    EXPECT_EQ(Math::log10(0.0f), -INFINITY);
    EXPECT_TRUE(std::isnan(Math::log10(-1.0f)));
    EXPECT_EQ(Math::log10(1000.0f), 3.0f);
    EXPECT_EQ(Math::sinh(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Math::sinh(1.0f), 1.1752012f);
    float s, c;
    Math::sinCos(1.0f, &s, &c);
    EXPECT_EQ(s, Math::sin(1.0f));
    EXPECT_EQ(c, Math::cos(1.0f));
    // The float value of PI lies just above π, so its sine is a small negative number.
    EXPECT_EQ(Math::sin(PI), -8.742278e-08f);
}

TEST(Maths, RoundToIntIsToNearestEven) {
    EXPECT_EQ(roundToInt(0.5f), 0);
    EXPECT_EQ(roundToInt(1.5f), 2);
    EXPECT_EQ(roundToInt(2.5f), 2);
    EXPECT_EQ(roundToInt(-1.5f), -2);
    EXPECT_EQ(roundToInt(NAN), INT32_MIN);
    EXPECT_EQ(roundToInt(3e9f), INT32_MIN);
    EXPECT_EQ(roundToInt(-3e9f), INT32_MIN);
    EXPECT_EQ(roundToInt(INFINITY), INT32_MIN);
    EXPECT_EQ(roundToInt(2147483648.0f), INT32_MIN);
    // 2147483520 is the largest float below 2^31, so it is the largest input that rounds to
    // itself.
    EXPECT_EQ(roundToInt(2147483520.0f), 2147483520);
    EXPECT_EQ(roundToInt(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(roundToInt(-0.5f), 0);
}

TEST(Memory, AlignedBlocksAreZeroAndAligned) {
    // Sizes of 0 and sizes not a multiple of 16 must still give a non-null, 16-aligned,
    // zero-filled block.
    for (uint32_t bytes : {0u, 1u, 15u, 16u, 1000u, 4096u}) {
        auto* block = static_cast<uint8_t*>(allocateAligned(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        for (uint32_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << i;
        freeAligned(block);
    }
    freeAligned(nullptr);
}

TEST(Memory, CopyAndZero) {
    uint8_t source[200], destination[200];
    for (int i = 0; i < 200; ++i) source[i] = uint8_t(i * 7);
    // 131 is not a multiple of 16, so the tail after the last full 16 bytes gets copied too.
    copyMemory(destination, source, 131);
    EXPECT_EQ(std::memcmp(destination, source, 131), 0);
    zeroMemory(destination, 200);
    for (uint8_t b : destination) ASSERT_EQ(b, 0);
}

#if defined(__x86_64__)
TEST(FloatMode, FlushToZeroLoadsTheControlWord) {
    unsigned saved = _mm_getcsr();
    enableFlushToZero();
    // The test compares the whole control word, so a change to any other mode bit breaks it too.
    EXPECT_EQ(_mm_getcsr(), 0x9F80u);
    volatile float tiny = 1e-38f;
    // 1e-41 is subnormal, so with flush-to-zero it becomes 0.
    volatile float product = tiny * 1e-3f;
    EXPECT_EQ(product, 0.0f);
    // The saved mode is restored so later tests run in the mode they started with.
    _mm_setcsr(saved);
}
#endif
