/*
 * Checks how the oscillator builds its spectrum from the parameters and the voice's modulation
 * matrix: when a cached spectrum is kept, how many partials there are, their peak shapes and
 * heights, bin 0, and widths driven below zero. Each bin holds two floats, at 2b and 2b + 1. The
 * drift tests start from a built spectrum, then check driftSpectrum's time step and weights, and
 * driftBins on each vector path against the plain one. The last test checks that a voice copying
 * from a SharedSpectrum ends with the bits it would have built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "support/simd_paths.h"
#include "synth/kernel_table.h"
#include "synth/param_id.h"
#include "wavetable/wavetable_fixture.h"

namespace {

struct SpectrumTest : ::testing::Test, WavetableVoice {
    const SynthTables& tables = wavetableTestTables();

    // Each build passes the voice's matrix, so routes set with route() take part.
    void build() { osc().buildSpectrum(tables, params, voice->mod); }
};

TEST_F(SpectrumTest, CacheKeepsSmallChangesAndRebuildsLargerOnes) {
    struct Case {
        float dampChange;
        bool rebuilds;
    };
    // Damp changes of ±0.00005 keep the cached spectrum and ±0.0002 rebuild it; NaN counts as a
    // large change.
    const Case cases[] = {{0.0f, false}, {0.00005f, false}, {-0.00005f, false},
                          {0.0002f, true}, {-0.0002f, true}, {NAN, true}};
    for (const Case& c : cases) {
        // Reset on each pass, since the previous case left the damp shifted.
        params[SPECTRUM_HARMONICS] = 0.5f;
        params[SPECTRUM_DAMP] = 0.5f;
        params[SPECTRUM_BANDWIDTH] = 0.2f;
        build();
        // A mark the rebuild would clear.
        osc().spectrum[2 * 300] = 123.0f;
        osc().driftedSpectrum[2 * 300] = 456.0f;
        params[SPECTRUM_DAMP] = 0.5f + c.dampChange;
        build();
        // A mark that survives means the cached spectrum was kept.
        EXPECT_EQ(osc().spectrum[2 * 300] != 123.0f, c.rebuilds) << c.dampChange;
        EXPECT_EQ(osc().driftedSpectrum[2 * 300] != 456.0f, c.rebuilds) << c.dampChange;
    }
}

TEST_F(SpectrumTest, PartialCountIsRoundedAndBoundedUnsigned) {
    struct Case {
        float harmonics, modulation;
        uint32_t partials;
    };
    // The expected counts fit round(harmonics × modulation × 64) + 1 capped at 65: 0.5 gives 33
    // and 2.0 is capped. A product of -0.5 (rounding to -32) also lands on the cap, while -0.005
    // rounds to 0 and gives 1.
    const Case cases[] = {{0.0f, 1.0f, 1},  {0.5f, 1.0f, 33},  {1.0f, 1.0f, 65},
                          {1.0f, 2.0f, 65}, {0.5f, -1.0f, 65}, {0.01f, -0.5f, 1}};
    for (const Case& c : cases) {
        params[SPECTRUM_HARMONICS] = c.harmonics;
        route(0, TARGET_SPECTRUM_HARMONICS, c.modulation);
        build();
        EXPECT_EQ(osc().cachedHarmonics, c.partials) << c.harmonics << " x " << c.modulation;
    }
}

TEST_F(SpectrumTest, SinglePartialIsAPeakAtOnePlusSpacing) {
    params[SPECTRUM_HARMONICS] = 0.0f;
    params[SPECTRUM_SPACING] = 0.5f;  // s = 2: the partial sits at bin 3
    params[SPECTRUM_BANDWIDTH] = 0.0f;  // width 0.3 bins: reaches 1.5 bins
    build();
    const float* spectrum = osc().spectrum;
    EXPECT_EQ(spectrum[2 * 3], 1.0f);
    // The neighbours one bin from the peak read exp(-1/0.3), about 0.036; bins 1 and 5, two bins
    // away, lie beyond the peak's reach.
    EXPECT_NEAR(spectrum[2 * 2], std::exp(-1.0 / 0.3), 0.0005);
    EXPECT_EQ(spectrum[2 * 2], spectrum[2 * 4]);
    for (uint32_t b = 1; b < SPECTRUM_BINS; ++b) {
        if (b < 2 || b > 4) {
            EXPECT_EQ(spectrum[2 * b], 0.0f) << b;
        }
        // Real and imaginary parts are equal in every bin.
        EXPECT_EQ(spectrum[2 * b + 1], spectrum[2 * b]) << b;
    }
}

TEST_F(SpectrumTest, HeightsFallAsAPowerOfThePartialNumber) {
    // 0.05 × 64 rounds to 3, and adding 1 gives 4 partials.
    params[SPECTRUM_HARMONICS] = 0.05f;  // 4 partials at 2, 4, 6, 8
    params[SPECTRUM_SPACING] = 0.25f;
    params[SPECTRUM_DAMP] = 1.0f;  // heights 1 / i^2
    build();
    for (uint32_t i = 1; i <= 4; ++i) {
        // Partial i sits at bin 2i, so its real part is at index 4i; EXPECT_FLOAT_EQ allows a few
        // units in the last place.
        EXPECT_FLOAT_EQ(osc().spectrum[2 * (2 * i)], 1.0f / float(i * i)) << i;
    }
}

TEST_F(SpectrumTest, BinZeroIsAlwaysTheConstantOne) {
    params[SPECTRUM_HARMONICS] = 1.0f;
    params[SPECTRUM_BANDWIDTH] = 1.0f;  // wide enough to reach bin 0
    params[SPECTRUM_SPACING] = 0.0f;    // every partial at bin 1
    build();
    // Even with the widest partials, bin 0 holds exactly 1 and 0.
    EXPECT_EQ(osc().spectrum[0], 1.0f);
    EXPECT_EQ(osc().spectrum[1], 0.0f);
    EXPECT_GT(osc().spectrum[2], 1.0f);  // the partials add up at bin 1
}

TEST_F(SpectrumTest, NegativeWidthsContributeNothing) {
    params[SPECTRUM_HARMONICS] = 0.2f;
    params[SPECTRUM_BANDWIDTH] = 1.0f;
    route(0, TARGET_SPECTRUM_BANDWIDTH, -1.0f);  // widths 0.3 - i
    build();
    EXPECT_EQ(osc().spectrum[0], 1.0f);
    // With every width negative, only bin 0's constant is left, and each other float is zero.
    for (uint32_t k = 1; k < 2 * SPECTRUM_BINS; ++k) ASSERT_EQ(osc().spectrum[k], 0.0f) << k;
}

struct DriftTest : SpectrumTest {
    void SetUp() override {
        // A spectrum of several partials is built first, for the drift step to weight.
        params[SPECTRUM_HARMONICS] = 0.3f;
        params[SPECTRUM_SPACING] = 0.1f;
        params[SPECTRUM_BANDWIDTH] = 0.3f;
        build();
    }
};

TEST_F(DriftTest, ZeroDriftTimeDoesNothing) {
    osc().driftTime = 0.0f;
    params[SPECTRUM_DRIFT] = 0.7f;
    // A drift time of 0 makes driftSpectrum return false and write nothing: the drifted bins keep
    // their zeros and the time stays 0.
    EXPECT_FALSE(osc().driftSpectrum(tables, params));
    for (float x : osc().driftedSpectrum) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(osc().driftTime, 0.0f);
}

TEST_F(DriftTest, ZeroDepthGivesFixedWeightsAndHoldsTheTime) {
    osc().driftTime = 37.5f;
    params[SPECTRUM_DRIFT] = 0.0f;
    EXPECT_TRUE(osc().driftSpectrum(tables, params));
    EXPECT_EQ(osc().driftedSpectrum[0], 1.0f);
    EXPECT_EQ(osc().driftedSpectrum[1], 0.0f);
    for (uint32_t i = 1; i < SPECTRUM_BINS; ++i) {
        EXPECT_EQ(osc().driftedSpectrum[2 * i], 0.0f);
        // At depth 0 every real part is 0 and every imaginary part is the spectrum's times
        // 0.70710677, the float nearest √½.
        EXPECT_EQ(osc().driftedSpectrum[2 * i + 1], 0.70710677f * osc().spectrum[2 * i + 1]);
    }
    EXPECT_EQ(osc().driftTime, 37.5f);
}

TEST_F(DriftTest, DepthAdvancesTheTimeAndWeightsStayWithinOne) {
    osc().driftTime = 12.0f;
    params[SPECTRUM_DRIFT] = 0.5f;
    EXPECT_TRUE(osc().driftSpectrum(tables, params));
    // At depth 0.5 the time steps on by 0.125 × 0.01, added in this float order so the comparison
    // can be exact.
    EXPECT_EQ(osc().driftTime, 0.125f * 0.01f + 12.0f);
    for (uint32_t k = 2; k < 2 * SPECTRUM_BINS; ++k) {
        // Weights come from the first half of the sine period.
        ASSERT_LE(std::fabs(osc().driftedSpectrum[k]), osc().spectrum[k] * 1.0000001f) << k;
    }
}

TEST_F(DriftTest, EveryPathsBinsGiveThePlainBits) {
    for (SimdPath path : vectorPathsThatRun()) {
        for (float depth : {0.0f, 0.35f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << simdPathName(path) << ", depth " << depth);
            float plain[2 * SPECTRUM_BINS];
            // driftBins writes driftedSpectrum in place, so the plain result is copied out before
            // the vector path overwrites it; both runs use the same depth and time.
            osc().driftBins(tables, depth, 12345.6f, kernelsFor(SIMD_PLAIN));
            std::memcpy(plain, osc().driftedSpectrum, sizeof plain);
            osc().driftBins(tables, depth, 12345.6f, kernelsFor(path));
            EXPECT_EQ(std::memcmp(plain, osc().driftedSpectrum, sizeof plain), 0);
        }
    }
}

}  // namespace

// A voice that finds its values in the shared spectrum ends with the very
// bits it would have built; a voice whose modulation differs builds its own.
TEST(SharedSpectrumTest, ACopiedSpectrumIsTheOneTheVoiceWouldBuild) {
    const SynthTables& tables = wavetableTestTables();
    struct Case {
        float harmonics, bandwidth, damp, spacing, modulation;
    };
    const Case cases[] = {{0.5f, 0.2f, 0.5f, 0.25f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
                          {0.3f, 0.7f, 0.9f, 0.5f, 0.5f}};
    // On the heap because it is large; it is cleared once and kept across cases, so each case's
    // first voice meets a shared spectrum holding the previous case's values.
    auto shared = std::make_unique<SharedSpectrum>();
    shared->clear();
    for (const Case& c : cases) {
        WavetableVoice alone, first, second, modulated;
        for (WavetableVoice* v : {&alone, &first, &second, &modulated}) {
            v->params[SPECTRUM_HARMONICS] = c.harmonics;
            v->params[SPECTRUM_BANDWIDTH] = c.bandwidth;
            v->params[SPECTRUM_DAMP] = c.damp;
            v->params[SPECTRUM_SPACING] = c.spacing;
            v->route(0, TARGET_SPECTRUM_BANDWIDTH, c.modulation);
        }
        // Halving the route amount gives this voice different modulation, so it must not take the
        // shared copy.
        modulated.route(0, TARGET_SPECTRUM_BANDWIDTH, c.modulation * 0.5f);
        alone.osc().buildSpectrum(tables, alone.params, alone.voice->mod);
        first.osc().buildSpectrum(tables, first.params, first.voice->mod, shared.get());
        // A mark in bin 300 shows that the copy overwrites every bin.
        second.osc().spectrum[2 * 300] = 123.0f;  // the copy covers every bin
        second.osc().buildSpectrum(tables, second.params, second.voice->mod, shared.get());
        modulated.osc().buildSpectrum(tables, modulated.params, modulated.voice->mod, shared.get());
        // Both the voice that filled the shared spectrum and the one that copied from it match the
        // voice built alone, cached values included.
        for (WavetableVoice* v : {&first, &second}) {
            EXPECT_EQ(std::memcmp(v->osc().spectrum, alone.osc().spectrum, sizeof alone.osc().spectrum), 0)
                << c.harmonics << " " << c.bandwidth;
            EXPECT_EQ(v->osc().cachedHarmonics, alone.osc().cachedHarmonics);
            EXPECT_EQ(v->osc().cachedBandwidth, alone.osc().cachedBandwidth);
        }
        // A voice built alone with the same parameters and the halved route is what the modulated
        // voice must equal, and it must differ from the unmodulated build.
        WavetableVoice reference;
        std::memcpy(reference.params, modulated.params, sizeof reference.params);
        reference.route(0, TARGET_SPECTRUM_BANDWIDTH, c.modulation * 0.5f);
        reference.osc().buildSpectrum(tables, reference.params, reference.voice->mod);
        EXPECT_EQ(std::memcmp(modulated.osc().spectrum, reference.osc().spectrum, sizeof reference.osc().spectrum), 0);
        EXPECT_NE(std::memcmp(modulated.osc().spectrum, alone.osc().spectrum, sizeof alone.osc().spectrum), 0);
    }
}
