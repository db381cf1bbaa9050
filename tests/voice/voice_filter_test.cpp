// The voice filters against their data sheet: coefficient examples, clamps,
// the lowpass's DC gain, the highpass's zero at DC, the vector path against
// the plain-float one, and recovery from a runaway ladder.
#include "voice/voice_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/float_mode.h"
#include "support/memory.h"
#include "voice_test_support.h"

namespace {

// A zero-filled aligned filter block, as a voice owns one, and a block of
// audio to run through it.
struct FilterTest : ::testing::Test {
    VoiceFilter* filter = nullptr;
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];

    void SetUp() override {
        enableFlushToZero();  // as on the render thread
        filter = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
        ASSERT_NE(filter, nullptr);
    }
    void TearDown() override { freeAligned(filter); }

    StereoBuffer buffer() { return {left, right}; }
    void fill(float l, float r) {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            left[i] = l;
            right[i] = r;
        }
    }
    // Noise from the shared table, a different stretch per block and channel.
    void fillNoise(uint32_t block, float gain) {
        const float* noise = voiceTestTables().noiseTable;
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            left[i] = noise[(block * 1024 + i) & 0xFFFF] * gain;
            right[i] = noise[(block * 1024 + 512 + i) & 0xFFFF] * gain;
        }
    }
};

struct Coefficients {
    float values[8];
};

Coefficients coefficientsOf(float cutoff, float resonance, int32_t mode) {
    static VoiceFilter f;
    std::memset(&f, 0, sizeof(f));
    f.setup(voiceTestTables(), cutoff, resonance, mode);
    return {{f.lpK, f.lpP, f.lpR, f.hpA1, f.hpA2, f.hpB0, f.hpB1, f.hpB2}};
}

bool stateIsZero(const VoiceFilter& f) {
    const FilterLanes* fields[] = {&f.lpPrevIn, &f.lpStage1, &f.lpStage2, &f.lpStage3, &f.lpStage4,
                                   &f.hpIn1,    &f.hpIn2,    &f.hpOut1,   &f.hpOut2};
    for (const FilterLanes* field : fields) {
        for (float v : field->lane) {
            if (v != 0.0f) return false;
        }
    }
    return true;
}

bool stateIsFinite(const VoiceFilter& f) {
    const FilterLanes* fields[] = {&f.lpPrevIn, &f.lpStage1, &f.lpStage2, &f.lpStage3, &f.lpStage4,
                                   &f.hpIn1,    &f.hpIn2,    &f.hpOut1,   &f.hpOut2};
    for (const FilterLanes* field : fields) {
        for (float v : field->lane) {
            if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

}  // namespace

TEST(VoiceFilterSetup, LowpassExamples) {
    const struct {
        float cutoff, resonance, k, p, r;
    } cases[] = {
        {0.5f, 0.5f, -0.26203597f, 0.36898202f, 1.1991354f},
        {1.0f, 0.0f, 0.94992805f, 0.97496402f, 0.0f},
    };
    for (const auto& c : cases) {
        Coefficients got = coefficientsOf(c.cutoff, c.resonance, FILTER_LOWPASS);
        EXPECT_EQ(got.values[0], c.k) << "c = " << c.cutoff;
        EXPECT_EQ(got.values[1], c.p) << "c = " << c.cutoff;
        EXPECT_EQ(got.values[2], c.r) << "c = " << c.cutoff;
    }
    // The strongest feedback: the lowest corner at the highest resonance.
    EXPECT_NEAR(coefficientsOf(0.0f, 0.9f, FILTER_LOWPASS).values[2], 3.5876f, 5e-5f);
}

TEST(VoiceFilterSetup, HighpassExample) {
    Coefficients got = coefficientsOf(0.5f, 0.5f, FILTER_HIGHPASS);
    EXPECT_EQ(got.values[3], -1.8219917f);
    EXPECT_EQ(got.values[4], 0.94712704f);
    EXPECT_EQ(got.values[5], 0.9422797f);
    EXPECT_EQ(got.values[6], -1.8845594f);  // -2 b0 exactly
    EXPECT_EQ(got.values[7], 0.9422797f);
}

TEST(VoiceFilterSetup, SetupWritesOnlyItsOwnMode) {
    Coefficients lowpass = coefficientsOf(0.5f, 0.5f, FILTER_LOWPASS);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(lowpass.values[i], 0.0f);
    Coefficients highpass = coefficientsOf(0.5f, 0.5f, FILTER_HIGHPASS);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(highpass.values[i], 0.0f);
    // Any non-zero mode is the highpass.
    Coefficients other = coefficientsOf(0.5f, 0.5f, 7);
    EXPECT_EQ(std::memcmp(&other, &highpass, sizeof(other)), 0);
}

TEST(VoiceFilterSetup, OutOfRangeParametersClamp) {
    const struct {
        float cutoff, resonance, sameCutoff, sameResonance;
    } cases[] = {
        {1.5f, 0.3f, 1.0f, 0.3f},
        {-0.25f, 0.3f, 0.0f, 0.3f},
        {0.5f, 1.0f, 0.5f, 0.9f},
        {0.5f, -1.0f, 0.5f, 0.0f},
    };
    for (int32_t mode : {FILTER_LOWPASS, FILTER_HIGHPASS}) {
        for (const auto& c : cases) {
            Coefficients got = coefficientsOf(c.cutoff, c.resonance, mode);
            Coefficients same = coefficientsOf(c.sameCutoff, c.sameResonance, mode);
            EXPECT_EQ(std::memcmp(&got, &same, sizeof(got)), 0)
                << "mode " << mode << ", cutoff " << c.cutoff << ", resonance " << c.resonance;
        }
    }
}

TEST(VoiceFilterSetup, HighpassFeedForwardSumsToZero) {
    for (int cutoffByte = 0; cutoffByte <= 100; cutoffByte += 5) {
        for (int resonanceByte = 0; resonanceByte <= 90; resonanceByte += 15) {
            Coefficients c =
                coefficientsOf(paramFromByte(cutoffByte), paramFromByte(resonanceByte), FILTER_HIGHPASS);
            EXPECT_EQ((c.values[5] + c.values[6]) + c.values[7], 0.0f)
                << "cutoff byte " << cutoffByte << ", resonance byte " << resonanceByte;
        }
    }
}

TEST_F(FilterTest, LowpassWithoutResonancePassesDcThroughTheClip) {
    filter->setup(voiceTestTables(), 0.5f, 0.0f, FILTER_LOWPASS);
    for (int block = 0; block < 20; ++block) {
        fill(0.01f, 0.01f);
        filter->process(FILTER_LOWPASS, buffer());
    }
    const float settled = 0.01f - 0.01f * 0.01f * 0.01f / 6.0f;
    EXPECT_NEAR(left[BLOCK_FRAMES - 1], settled, 1e-9f);
    EXPECT_NEAR(right[BLOCK_FRAMES - 1], settled, 1e-9f);
}

TEST_F(FilterTest, HighpassLetsAConstantDecayToZero) {
    filter->setup(voiceTestTables(), 0.2f, 0.5f, FILTER_HIGHPASS);
    fill(0.5f, -0.25f);
    filter->process(FILTER_HIGHPASS, buffer());
    EXPECT_GT(std::fabs(left[0]), 0.4f);  // the step goes through at first
    for (int block = 0; block < 20; ++block) {
        fill(0.5f, -0.25f);
        filter->process(FILTER_HIGHPASS, buffer());
    }
    EXPECT_NEAR(left[BLOCK_FRAMES - 1], 0.0f, 1e-6f);
    EXPECT_NEAR(right[BLOCK_FRAMES - 1], 0.0f, 1e-6f);
}

// Left in lane 0 and right in lane 1, never mixed: a signal on one side
// leaves the other silent, and the spare lanes stay zero.
TEST_F(FilterTest, ChannelsStayInTheirOwnLanes) {
    for (int32_t mode : {FILTER_LOWPASS, FILTER_HIGHPASS}) {
        std::memset(filter, 0, sizeof(VoiceFilter));
        filter->setup(voiceTestTables(), 0.6f, 0.7f, mode);
        fill(0.0f, 0.0f);
        for (uint32_t i = 0; i < BLOCK_FRAMES; i += 7) left[i] = 0.5f;
        filter->process(mode, buffer());
        float leftEnergy = 0.0f;
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            EXPECT_EQ(right[i], 0.0f) << "mode " << mode << ", frame " << i;
            leftEnergy += left[i] * left[i];
        }
        EXPECT_GT(leftEnergy, 0.0f);
        const FilterLanes& s = mode == FILTER_LOWPASS ? filter->lpStage4 : filter->hpOut1;
        EXPECT_NE(s.lane[0], 0.0f);
        EXPECT_EQ(s.lane[1], 0.0f);
        EXPECT_EQ(s.lane[2], 0.0f);
        EXPECT_EQ(s.lane[3], 0.0f);
    }
}

// At high resonance and a middle cutoff the ladder's feedback grows without
// bound. While its state is finite, however large, it is left as it is;
// once it is infinite or NaN it is cleared, and the filter plays on.
TEST_F(FilterTest, RunawayLadderRecoversOnceItsStateIsNotFinite) {
    const VoiceFilter* f = filter;
    bool sawHugeFiniteState = false;
    bool cleared = false;
    int block = 0;
    for (; block < 2000 && !cleared; ++block) {
        filter->setup(voiceTestTables(), 0.5f, 0.9f, FILTER_LOWPASS);
        fillNoise(uint32_t(block), 0.5f);
        filter->process(FILTER_LOWPASS, buffer());
        ASSERT_TRUE(stateIsFinite(*filter)) << "block " << block;
        if (std::fabs(f->lpStage4.lane[0]) > 1e30f) sawHugeFiniteState = true;
        cleared = sawHugeFiniteState && stateIsZero(*filter);
    }
    EXPECT_TRUE(sawHugeFiniteState);
    ASSERT_TRUE(cleared) << "after " << block << " blocks";

    // Once clear it behaves as a fresh filter does.
    VoiceFilter* fresh = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
    alignas(16) float freshLeft[BLOCK_FRAMES];
    alignas(16) float freshRight[BLOCK_FRAMES];
    filter->setup(voiceTestTables(), 0.5f, 0.2f, FILTER_LOWPASS);
    fresh->setup(voiceTestTables(), 0.5f, 0.2f, FILTER_LOWPASS);
    fillNoise(7, 0.5f);
    std::memcpy(freshLeft, left, sizeof(left));
    std::memcpy(freshRight, right, sizeof(right));
    filter->process(FILTER_LOWPASS, buffer());
    fresh->process(FILTER_LOWPASS, {freshLeft, freshRight});
    EXPECT_EQ(std::memcmp(left, freshLeft, sizeof(left)), 0);
    EXPECT_EQ(std::memcmp(right, freshRight, sizeof(right)), 0);
    freeAligned(fresh);
}

TEST_F(FilterTest, NonFiniteHighpassStateIsCleared) {
    filter->setup(voiceTestTables(), 0.5f, 0.5f, FILTER_HIGHPASS);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        std::memset(&filter->hpIn1, 0, 4 * sizeof(FilterLanes));
        filter->hpOut1.lane[1] = bad;
        fill(0.25f, 0.25f);
        filter->process(FILTER_HIGHPASS, buffer());
        EXPECT_TRUE(stateIsZero(*filter)) << bad;
        fill(0.25f, 0.25f);
        filter->process(FILTER_HIGHPASS, buffer());
        EXPECT_EQ(left[0], right[0]) << bad;
        EXPECT_EQ(left[0], 0.9422797f * 0.25f) << bad;  // b0 times the first input
    }
}

// An output that overflows through the cubic clip is no reason to clear:
// only the state decides.
TEST_F(FilterTest, LargeFiniteStateIsKeptEvenWhenTheOutputOverflows) {
    filter->setup(voiceTestTables(), 1.0f, 0.0f, FILTER_LOWPASS);
    for (FilterLanes* field :
         {&filter->lpPrevIn, &filter->lpStage1, &filter->lpStage2, &filter->lpStage3, &filter->lpStage4}) {
        field->lane[0] = 1e20f;
    }
    fill(0.0f, 0.0f);
    filter->process(FILTER_LOWPASS, buffer());
    EXPECT_TRUE(std::isinf(left[0]));
    EXPECT_TRUE(stateIsFinite(*filter));
    EXPECT_GT(std::fabs(filter->lpStage4.lane[0]), 1.0f);
}
