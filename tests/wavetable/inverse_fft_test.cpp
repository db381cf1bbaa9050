/*
 * Checks the in-place inverse transform on a table of WAVETABLE_SIZE complex points, stored as
 * real and imaginary pairs at 2n and 2n + 1. The tests cover a single bin, a direct-sum
 * comparison, the bit-reversed index, each vector path against the plain one bit for bit, and the
 * normalisation that turns the real parts into a wave. Inputs are written by hand or drawn from a
 * seeded Random, so every run sees the same values. The last test checks which of the oscillator's
 * two spectra buildWavetable transforms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/random.h"
#include "support/simd_paths.h"
#include "synth/kernel_table.h"
#include "wavetable/inverse_fft.h"
#include "wavetable/unison_oscillator.h"

namespace {

// Taken as 512 here, which agrees with the wave comments and with reverseTableIndex below
// reversing 9 bits.
const uint32_t N = WAVETABLE_SIZE;
const double ANGLE = 2.0 * M_PI / double(N);

// Interleaved real and imaginary parts, zero-initialised so unset bins contribute nothing, and
// aligned for the vector paths.
struct Table {
    alignas(16) float data[2 * N] = {};
};

TEST(InverseFft, BinOneGivesCosineWithSineInTheImaginaryParts) {
    Table t;
    // Index 2 is the real part of bin 1; the transform adds e^(+i·2πkn/N) with no 1/N scale, so
    // one unit there gives cos in the real parts and sin in the imaginary ones.
    t.data[2] = 1.0f;
    inverseFft(t.data);
    for (uint32_t n = 0; n < N; ++n) {
        ASSERT_NEAR(t.data[2 * n], std::cos(ANGLE * n), 1e-5) << n;
        ASSERT_NEAR(t.data[2 * n + 1], std::sin(ANGLE * n), 1e-5) << n;
    }
}

TEST(InverseFft, MatchesTheDirectSumForARandomSpectrum) {
    Table t;
    // A double copy, taken because the transform overwrites the table in place.
    double input[2 * N];
    Random random = {2024};
    for (uint32_t k = 0; k < 2 * N; ++k) {
        t.data[k] = random.nextUnit() * 2.0f - 1.0f;
        input[k] = t.data[k];
    }
    inverseFft(t.data);
    for (uint32_t n = 0; n < N; ++n) {
        double re = 0.0, im = 0.0;
        for (uint32_t k = 0; k < N; ++k) {
            // Reducing k·n modulo N keeps the angle below 2π, where double cos and sin stay
            // accurate.
            double a = ANGLE * double((uint64_t(k) * n) % N);
            // These two lines multiply input bin k by cos a + i sin a.
            re += input[2 * k] * std::cos(a) - input[2 * k + 1] * std::sin(a);
            im += input[2 * k + 1] * std::cos(a) + input[2 * k] * std::sin(a);
        }
        // The tolerance leaves room for float rounding over 512 terms.
        ASSERT_NEAR(t.data[2 * n], re, 2e-4) << n;
        ASSERT_NEAR(t.data[2 * n + 1], im, 2e-4) << n;
    }
}

TEST(InverseFft, BitReversalPairs) {
    // Nine-bit reversal: 1 (000000001) becomes 256 and 3 (000000011) becomes 384, while 0 and 511
    // map to themselves.
    EXPECT_EQ(reverseTableIndex(1), 256u);
    EXPECT_EQ(reverseTableIndex(3), 384u);
    EXPECT_EQ(reverseTableIndex(511), 511u);
    EXPECT_EQ(reverseTableIndex(0), 0u);
    for (uint32_t q = 0; q < N; ++q) ASSERT_EQ(reverseTableIndex(reverseTableIndex(q)), q);
}

// Spectrum in, normalised table out, against an expected real wave.
struct WaveCase {
    const char* name;
    float bins[4][2];  // bins 0 .. 3
    double cosine[4];  // expected amplitude of cos(2 pi k n / 512) per bin
    double sine[4];    // expected amplitude of sin(2 pi k n / 512) per bin
};

TEST(Wavetable, NormalisedShapes) {
    // The expected amplitudes show that bin 0 adds no constant and that the wave is scaled to a
    // peak of 1: bin 2 at 2 + 2i is 2√2·cos(2θ + π/4), which becomes (cos - sin)/√2. A peak of
    // 5e-9, though, only rises to 5e-4, so the scale stops at 100000.
    const WaveCase cases[] = {
        {"bin 1", {{0, 0}, {1, 0}}, {0, 1}, {0, 0}},
        {"bin 0 halves the level", {{1, 0}, {1, 0}}, {0, 0.5}, {0, 0}},
        {"bin 0 alone", {{1, 0}}, {0}, {0}},
        {"equal parts shift by an eighth", {{0, 0}, {0, 0}, {2, 2}},
         {0, 0, 1 / std::sqrt(2.0)}, {0, 0, -1 / std::sqrt(2.0)}},
        {"tiny lifted by 100000", {{0, 0}, {0, 0}, {5e-9f, 0}}, {0, 0, 5e-4}, {0}},
    };
    for (const WaveCase& c : cases) {
        Table t;
        for (uint32_t k = 0; k < 4; ++k) {
            t.data[2 * k] = c.bins[k][0];
            t.data[2 * k + 1] = c.bins[k][1];
        }
        inverseFft(t.data);
        normalizeWavetable(t.data);
        for (uint32_t n = 0; n < N; ++n) {
            double expected = 0.0;
            for (uint32_t k = 0; k < 4; ++k) {
                expected += c.cosine[k] * std::cos(ANGLE * k * n) + c.sine[k] * std::sin(ANGLE * k * n);
            }
            // Only the real parts are compared; the imaginary halves are not checked.
            ASSERT_NEAR(t.data[2 * n], expected, 1e-5) << c.name << " at " << n;
        }
    }
}

TEST(InverseFft, EveryPathGivesThePlainBits) {
    for (SimdPath path : vectorPathsThatRun()) {
        Table plain, wide;
        Random random = {77};
        for (uint32_t i = 0; i < 2 * N; ++i) plain.data[i] = wide.data[i] = random.nextUnit() * 2.0f - 1.0f;
        // Both runs start from the same seeded values, so any difference in bits comes from the
        // kernels.
        inverseFftWith(plain.data, kernelsFor(SIMD_PLAIN));
        inverseFftWith(wide.data, kernelsFor(path));
        EXPECT_EQ(std::memcmp(plain.data, wide.data, sizeof plain.data), 0) << simdPathName(path);
    }
}

TEST(Wavetable, TwoTablesNormaliseAsEachAlone) {
    Table alone[2], together[2];
    Random random = {91};
    for (uint32_t t = 0; t < 2; ++t) {
        // Values in [-1, 2) give each table its own offset and peak to normalise.
        for (uint32_t i = 0; i < 2 * N; ++i) alone[t].data[i] = together[t].data[i] = random.nextUnit() * 3.0f - 1.0f;
    }
    normalizeWavetable(alone[0].data);
    normalizeWavetable(alone[1].data);
    normalizeWavetables(together[0].data, together[1].data);
    for (uint32_t t = 0; t < 2; ++t) EXPECT_EQ(std::memcmp(alone[t].data, together[t].data, sizeof alone[t].data), 0);
}

TEST(Wavetable, BuildUsesTheChosenSpectrum) {
    // Static to keep the large oscillator off the stack; both spectra are zeroed by hand before
    // use.
    static UnisonOscillator osc;
    for (float& x : osc.spectrum) x = 0.0f;
    for (float& x : osc.driftedSpectrum) x = 0.0f;
    osc.spectrum[2] = 1.0f;          // bin 1: one cycle
    osc.driftedSpectrum[4] = 1.0f;   // bin 2: two cycles
    // True transforms driftedSpectrum, whose bin 2 makes two cycles, so a quarter of the way in
    // the wave is cos(π) = -1; false takes spectrum's bin 1, which is 0 there.
    osc.buildWavetable(true);
    EXPECT_NEAR(osc.wavetable[2 * 128], -1.0f, 1e-5);  // a quarter: cos(pi)
    osc.buildWavetable(false);
    EXPECT_NEAR(osc.wavetable[2 * 128], 0.0f, 1e-5);   // a quarter: cos(pi / 2)
}

}  // namespace
