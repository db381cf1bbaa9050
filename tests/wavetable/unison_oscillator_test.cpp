/*
 * Tests the unison oscillator's reset and block render on a heap voice with a zeroed parameter
 * block. SetUp sets volume, pan, octave and pitch, clears the output buffers, and resets the
 * oscillator under a pinned tick so that every test starts from the same phases. Each test then
 * writes parameters or table entries, renders one block that adds into left and right, and checks
 * the samples, phases or steps left behind. Most tests run a table of cases through the same
 * fixture, so later cases start from the phases that earlier ones left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "synth/param_id.h"
#include "wavetable/wavetable_fixture.h"

namespace {

struct OscillatorTest : ::testing::Test, WavetableVoice {
    // Built once for the whole test program and shared by every test.
    const SynthTables& tables = wavetableTestTables();
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];

    // One pair at the note's own pitch, drive 1, centred, gain base 0.1.
    void SetUp() override {
        params[OSC_VOLUME] = 0.25f;
        params[OSC_PAN] = 0.5f;
        params[OSC_OCTAVE] = 0.5f;
        voice->frequency = 440.0f;
        fillBuffer(0.0f);
        // Reset seeds its random draws from the tick, so pinning it to 99 gives every test the
        // same starting phases; the tick is unpinned straight after so nothing else sees the
        // pinned value.
        pinTickCount(99);
        osc().reset();
        unpinTickCount();
    }
    void fillBuffer(float value) {
        for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) left[t] = right[t] = value;
    }
    void fillTable(float value) {
        // Only the even slots 2*q are written; the odd slots are left as they were.
        for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) osc().wavetable[2 * q] = value;
    }
    // Entry q holds q / 1024, so a sample tells which entry was read.
    void rampTable() {
        for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) osc().wavetable[2 * q] = float(q) / 1024.0f;
    }
    // Returns whether the block was rendered at all; a quiet block leaves the buffers untouched
    // and returns false.
    bool render(float velocityScale = 1.0f) {
        return osc().render(tables, params, *voice, velocityScale, {left, right});
    }
};

TEST_F(OscillatorTest, ResetDrawsPhasesThenDriftTimeFromTheTick) {
    osc().cachedHarmonics = 7;
    osc().spectrum[5] = 3.0f;
    osc().stepLeft = osc().stepRight = 0.5f;
    pinTickCount(777);
    osc().reset();
    unpinTickCount();

    // The draws must be replayed in reset's order: per pair the left phase x, then the right phase
    // as x plus a tenth of the next draw, and only after all pairs the drift time.
    Random expected = {777};
    for (uint32_t p = 0; p < MAX_UNISON_PAIRS; ++p) {
        float x = expected.nextUnit();
        EXPECT_EQ(osc().phases[2 * p], x) << p;
        EXPECT_EQ(osc().phases[2 * p + 1], expected.nextUnit() * 0.1f + x) << p;
    }
    EXPECT_EQ(osc().driftTime, expected.nextUnit() * 100.0f);
    EXPECT_EQ(osc().stepLeft, 0.0f);
    EXPECT_EQ(osc().stepRight, 0.0f);
    // Reset zeroes the steps but keeps the cached harmonics and the spectrum.
    EXPECT_EQ(osc().cachedHarmonics, 7u);
    EXPECT_EQ(osc().spectrum[5], 3.0f);
}

TEST_F(OscillatorTest, QuietBlocksAddNothingAndHoldThePhases) {
    struct Case {
        float volume, velocityScale;
        bool renders;
    };
    // The cases place the cut-off at an amplitude of 0.01: volume 0.0025 gives exactly 0.01 and
    // renders, 0.0099 does not, and a zero volume or zero velocity scale skips the block.
    const Case cases[] = {{0.25f, 1.0f, true},          {0.0f, 1.0f, false},
                          {0.25f, 0.0f, false},         {0.0025f, 1.0f, true},  // amp 0.01
                          {0.0099f / 4.0f, 1.0f, false}};                     // amp 0.0099
    fillTable(0.5f);
    for (const Case& c : cases) {
        fillBuffer(0.25f);
        params[OSC_VOLUME] = c.volume;
        float before = osc().phases[0];
        EXPECT_EQ(render(c.velocityScale), c.renders) << c.volume;
        EXPECT_EQ(left[0] != 0.25f, c.renders) << c.volume;
        EXPECT_EQ(osc().phases[0] != before, c.renders) << c.volume;
    }
}

TEST_F(OscillatorTest, PitchFromOctaveDetuneFixedFrequencyAndSpread) {
    struct Case {
        float octave, fixed, detune, unison, spread, pitchMod;
        double leftHz, rightHz;  // the steps after the block, in Hz
    };
    // Octave 0.5 keeps the note at 440 Hz, 0 raises it to 7040 (×16) and 1 lowers it to 27.5
    // (÷16), clamped outside that range. Detune 1 moves left up and right down by 10 Hz, while 0.2
    // moves them only 0.08 Hz. A fixed frequency of 0.5 gives 250 Hz with octave and detune
    // ignored, and 0.000005 counts as off. A pitch modulation of 2 doubles the detuned pitch.
    const Case cases[] = {
        {0.0f, 0, 0, 0, 0, 1, 7040, 7040},
        {0.62f, 0, 0, 0, 0, 1, 220, 220},
        {1.0f, 0, 0, 0, 0, 1, 27.5, 27.5},
        {1.5f, 0, 0, 0, 0, 1, 27.5, 27.5},   // past the last factor
        {-0.5f, 0, 0, 0, 0, 1, 7040, 7040},  // before the first
        {0.5f, 0, 1.0f, 0, 0, 1, 450, 430},
        {0.5f, 0, 0.2f, 0, 0, 1, 440.08, 439.92},
        {0.0f, 0.5f, 1.0f, 0, 0, 1, 250, 250},  // fixed: no octave, no detune
        {0.5f, 0.000005f, 0, 0, 0, 1, 440, 440},
        {0.5f, 0, 0.2f, 0, 0, 2, 880.16, 879.84},
        {0.5f, 0.5f, 0, 1.0f / 9.0f, 1.0f, 1, 270, 230},  // two pairs, 10 Hz apart
    };
    fillTable(0.5f);
    for (const Case& c : cases) {
        params[OSC_OCTAVE] = c.octave;
        params[OSC_FIXED_FREQUENCY] = c.fixed;
        params[OSC_DETUNE] = c.detune;
        params[UNISON_COUNT] = c.unison;
        params[UNISON_SPREAD] = c.spread;
        // Route 0 multiplies the frequency by pitchMod; the value 1 leaves it unchanged.
        route(0, TARGET_OSC_FREQUENCY, c.pitchMod);
        ASSERT_TRUE(render());
        // A step is a fraction of a cycle per frame, so multiplying by 44100 gives Hz; the check
        // allows an error of 2 parts per million.
        EXPECT_NEAR(osc().stepLeft * 44100.0, c.leftHz, c.leftHz * 2e-6) << c.octave << " " << c.detune;
        EXPECT_NEAR(osc().stepRight * 44100.0, c.rightHz, c.rightHz * 2e-6) << c.octave << " " << c.detune;
    }
}

TEST_F(OscillatorTest, UnisonCountSetsThePairsThatPlay) {
    struct Case {
        float unison;
        uint32_t pairs;
    };
    const Case cases[] = {{0.0f, 1}, {0.5f, 5}, {1.0f, 10}, {2.0f, 10}, {-1.0f, 1}};
    for (const Case& c : cases) {
        // Calling SetUp again gives each case the same pinned phases, so that a phase which moved
        // can only have been moved by this case's render.
        SetUp();
        fillTable(0.5f);
        params[UNISON_COUNT] = c.unison;
        float before[2 * MAX_UNISON_PAIRS];
        for (uint32_t k = 0; k < 2 * MAX_UNISON_PAIRS; ++k) before[k] = osc().phases[k];
        ASSERT_TRUE(render());
        for (uint32_t p = 0; p < MAX_UNISON_PAIRS; ++p) {
            // A pair counts as playing exactly when its left phase moved during the block.
            EXPECT_EQ(osc().phases[2 * p] != before[2 * p], p < c.pairs) << c.unison << " pair " << p;
        }
        // Every pair adds at the full gain: no division by the count.
        EXPECT_NEAR(left[100], c.pairs * 0.05f, 1e-6) << c.unison;
        EXPECT_NEAR(right[100], c.pairs * 0.05f, 1e-6) << c.unison;
    }
}

TEST_F(OscillatorTest, PanLawAddsIntoTheBuffer) {
    struct Case {
        float pan, leftGain, rightGain;
    };
    // The near side keeps the full 0.1 and the far side falls linearly, reaching 0.05 at a quarter
    // and 0 at the edge.
    const Case cases[] = {{0.0f, 0.1f, 0.0f},  {0.25f, 0.1f, 0.05f}, {0.5f, 0.1f, 0.1f},
                          {0.75f, 0.05f, 0.1f}, {1.0f, 0.0f, 0.1f}};
    fillTable(0.5f);
    for (const Case& c : cases) {
        fillBuffer(0.25f);
        params[OSC_PAN] = c.pan;
        ASSERT_TRUE(render());
        for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
            ASSERT_NEAR(left[t], 0.25f + 0.5f * c.leftGain, 1e-7) << c.pan;
            ASSERT_NEAR(right[t], 0.25f + 0.5f * c.rightGain, 1e-7) << c.pan;
        }
    }
}

TEST_F(OscillatorTest, DriveClipsAtOneAndNaNComesOutAsOne) {
    struct Case {
        float sample, drive, expected;
    };
    // With drive 0 the sample only clips to ±1; drive 1 raises 0.5 to 1 and 0.01 to about 0.33. A
    // NaN comes out as +1 and infinities clip to their sign.
    const Case cases[] = {{0.5f, 0.0f, 0.5f},      {0.5f, 1.0f, 1.0f},    {-0.5f, 1.0f, -1.0f},
                          {-2.0f, 0.0f, -1.0f},    {NAN, 0.0f, 1.0f},     {INFINITY, 0.0f, 1.0f},
                          {-INFINITY, 0.0f, -1.0f}, {0.01f, 1.0f, 0.33f}};
    for (const Case& c : cases) {
        fillBuffer(0.0f);
        fillTable(c.sample);
        params[OSC_DRIVE] = c.drive;
        ASSERT_TRUE(render());
        EXPECT_NEAR(left[7], c.expected * 0.1f, 1e-7) << c.sample << " drive " << c.drive;
        EXPECT_NEAR(right[7], c.expected * 0.1f, 1e-7) << c.sample << " drive " << c.drive;
    }
}

TEST_F(OscillatorTest, TableReadsRoundAndWrapTheIndex) {
    struct Case {
        float phase;
        uint32_t first, second;  // the entries read by frames 0 and 1
    };
    // The index is phase × 511 rounded to nearest even, and then wrapped by 512 entries. For
    // example, 1.09 gives 557, which wraps to 45; the phase then wraps to 0.09, which reads 45.99
    // and rounds to 46. A phase of -0.01 gives -5, which wraps to 507.
    const Case cases[] = {
        {0.0f, 0, 0},     {0.5f, 256, 256},  // 255.5 rounds to even
        {1.0f, 511, 511},                    // 1.0 is not wrapped
        {1.09f, 45, 46},                     // 557 wraps; then the phase wraps
        {-0.01f, 507, 507},
    };
    rampTable();
    // With a step of zero the phase is only wrapped, never advanced, so each frame shows the
    // rounding and wrapping alone.
    voice->frequency = 0.0f;  // the phases stand still
    for (const Case& c : cases) {
        fillBuffer(0.0f);
        osc().phases[0] = c.phase;
        osc().phases[1] = c.phase;
        ASSERT_TRUE(render());
        EXPECT_EQ(left[0], (float(c.first) / 1024.0f) * 0.1f) << c.phase;
        EXPECT_EQ(right[0], (float(c.first) / 1024.0f) * 0.1f) << c.phase;
        EXPECT_EQ(left[1], (float(c.second) / 1024.0f) * 0.1f) << c.phase;
    }
}

// The left and right phases share a vector but wrap one at a time: a wrap
// of one must leave the other where it is.
TEST_F(OscillatorTest, EachPhaseOfAPairWrapsOnItsOwn) {
    // 11025 / 44100 is 0.25 per frame. Left goes 0.875, 1.125→0.125, 0.375, 0.625, which reads
    // 447, 64, 192, 319. Right goes 0.5, 0.75, 1.0 (kept as is), 1.25→0.25, which reads 256, 383,
    // 511, 128.
    const uint32_t leftEntries[] = {447, 64, 192, 319};   // from 0.875 by quarters
    const uint32_t rightEntries[] = {256, 383, 511, 128};  // from 0.5; 1.0 stays
    rampTable();
    voice->frequency = 11025.0f;  // a step of exactly a quarter cycle
    osc().phases[0] = 0.875f;
    osc().phases[1] = 0.5f;
    ASSERT_TRUE(render());
    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(left[t], (float(leftEntries[t]) / 1024.0f) * 0.1f) << t;
        EXPECT_EQ(right[t], (float(rightEntries[t]) / 1024.0f) * 0.1f) << t;
    }
}

TEST_F(OscillatorTest, PhasesWrapIntoOneCycleEvenForHugeSteps) {
    const float pitchMods[] = {1.0f, 300.0f, 1e30f, INFINITY};
    fillTable(0.5f);
    // All pairs play, so every phase in the array is advanced and checked.
    params[UNISON_COUNT] = 1.0f;
    for (float pitchMod : pitchMods) {
        route(0, TARGET_OSC_FREQUENCY, pitchMod);
        ASSERT_TRUE(render());
        // Each phase must land in (0, 1]: 1.0 itself is kept, and even infinite steps must not
        // leave it outside.
        for (uint32_t k = 0; k < 2 * MAX_UNISON_PAIRS; ++k) {
            EXPECT_GT(osc().phases[k], 0.0f) << pitchMod;
            EXPECT_LE(osc().phases[k], 1.0f) << pitchMod;
        }
    }
}

TEST_F(OscillatorTest, RebuiltTableRendersBoundedSound) {
    params[SPECTRUM_BANDWIDTH] = 0.3f;
    params[SPECTRUM_HARMONICS] = 0.6f;
    params[SPECTRUM_DAMP] = 0.4f;
    params[SPECTRUM_DRIFT] = 0.3f;
    params[SPECTRUM_SPACING] = 0.25f;
    params[OSC_DETUNE] = 0.3f;
    params[OSC_DRIVE] = 0.1f;
    params[UNISON_COUNT] = 1.0f;
    params[UNISON_SPREAD] = 0.4f;
    // Builds the spectrum from the parameters and modulation, drifts it, and rebuilds the
    // wavetable before rendering, so the render reads a generated table rather than a filled one.
    osc().buildSpectrum(tables, params, voice->mod);
    osc().buildWavetable(osc().driftSpectrum(tables, params));
    ASSERT_TRUE(render());
    float loudest = 0.0f;
    for (uint32_t t = 0; t < BLOCK_FRAMES; ++t) {
        // Ten pairs at gain 0.1 with samples clipped to ±1 can reach at most 1.0.
        ASSERT_LE(std::fabs(left[t]), 10 * 0.1f) << t;
        ASSERT_LE(std::fabs(right[t]), 10 * 0.1f) << t;
        loudest = std::fmax(loudest, std::fabs(left[t]));
    }
    // One pair alone cannot exceed 0.1, so a louder sample shows that several pairs sounded.
    EXPECT_GT(loudest, 0.1f);
}

}  // namespace
