// Voices' filters in shared vectors against each filter run on its own in
// plain floats: outputs and state bit for bit, for the lowpass, the highpass
// and both in one pass, for group sizes that fill vectors in full and in
// part and take one or several vectors to a pass, with a runaway voice whose
// state must be cleared and one whose coefficients are not numbers.
#include "voice/voice_filter_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "support/memory.h"
#include "support/random.h"
#include "support/simd_paths.h"
#include "synth/kernel_table.h"
#include "voice/voice_filter.h"
#include "voice_test_support.h"

namespace {

struct Voices {
    std::vector<VoiceFilter*> lowpass, highpass;
    std::vector<std::vector<float>> left, right;

    Voices(uint32_t count, uint32_t seed) {
        Random random = {seed};
        for (uint32_t v = 0; v < count; ++v) {
            for (int32_t mode : {FILTER_LOWPASS, FILTER_HIGHPASS}) {
                auto* f = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
                f->setup(voiceTestTables(), random.nextUnit(), random.nextUnit(), mode);
                (mode == FILTER_LOWPASS ? lowpass : highpass).push_back(f);
            }
            left.emplace_back(BLOCK_FRAMES);
            right.emplace_back(BLOCK_FRAMES);
        }
        if (count > 2) {
            // Voice 1 meets an infinite sample; voice 2 has no usable coefficients.
            lowpass[2]->lpK = std::numeric_limits<float>::quiet_NaN();
            highpass[2]->hpA1 = std::numeric_limits<float>::quiet_NaN();
        }
        for (uint32_t v = 0; v < count; ++v) {
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
                left[v][i] = random.nextUnit() * 2.0f - 1.0f;
                right[v][i] = random.nextUnit() * 2.0f - 1.0f;
            }
        }
        if (count > 2) left[1][100] = std::numeric_limits<float>::infinity();
    }
    ~Voices() {
        for (VoiceFilter* f : lowpass) freeAligned(f);
        for (VoiceFilter* f : highpass) freeAligned(f);
    }
    FilterGroup group(bool withLowpass, bool withHighpass) {
        FilterGroup g;
        g.clear(withLowpass, withHighpass);
        for (size_t v = 0; v < left.size(); ++v) g.add(lowpass[v], highpass[v], left[v].data(), right[v].data());
        return g;
    }
};

void expectSameBits(const void* a, const void* b, size_t bytes, const char* what) {
    EXPECT_EQ(std::memcmp(a, b, bytes), 0) << what;
}

// The lanes that carry sound: 0 and 1 of each state field.
void expectSameState(const VoiceFilter& a, const VoiceFilter& b) {
    const FilterLanes* fa[] = {&a.lpPrevIn, &a.lpStage1, &a.lpStage2, &a.lpStage3, &a.lpStage4,
                               &a.hpIn1,    &a.hpIn2,    &a.hpOut1,   &a.hpOut2};
    const FilterLanes* fb[] = {&b.lpPrevIn, &b.lpStage1, &b.lpStage2, &b.lpStage3, &b.lpStage4,
                               &b.hpIn1,    &b.hpIn2,    &b.hpOut1,   &b.hpOut2};
    for (int n = 0; n < 9; ++n) expectSameBits(fa[n]->lane, fb[n]->lane, 2 * sizeof(float), "state");
}

struct Stages {
    bool lowpass, highpass;
};

void checkPath(SimdPath path) {
    for (Stages stages : {Stages{true, false}, Stages{false, true}, Stages{true, true}}) {
        for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 16u, 17u, 24u, 25u, 33u, 64u}) {
            SCOPED_TRACE(testing::Message() << "lowpass " << stages.lowpass << ", highpass " << stages.highpass
                                            << ", " << count << " voices");
            Voices expected(count, 50 + count), actual(count, 50 + count);
            // Two blocks: the second starts from the state the first left.
            for (int block = 0; block < 2; ++block) {
                for (uint32_t v = 0; v < count; ++v) {
                    StereoBuffer buffer = {expected.left[v].data(), expected.right[v].data()};
                    if (stages.lowpass) expected.lowpass[v]->process(FILTER_LOWPASS, buffer);
                    if (stages.highpass) expected.highpass[v]->process(FILTER_HIGHPASS, buffer);
                }
                kernelsFor(path).filterGroup(actual.group(stages.lowpass, stages.highpass));
            }
            for (uint32_t v = 0; v < count; ++v) {
                expectSameBits(expected.left[v].data(), actual.left[v].data(), BLOCK_FRAMES * 4, "left");
                expectSameBits(expected.right[v].data(), actual.right[v].data(), BLOCK_FRAMES * 4, "right");
                expectSameState(*expected.lowpass[v], *actual.lowpass[v]);
                expectSameState(*expected.highpass[v], *actual.highpass[v]);
            }
            if (count > 2) {
                // Its state went non-finite and was cleared.
                EXPECT_EQ(actual.highpass[1]->hpOut1.lane[0] + actual.lowpass[1]->lpStage4.lane[0], 0.0f);
            }
        }
    }
}

}  // namespace

TEST(VoiceFilterLanes, PlainGroupMatchesPlainFilters) { checkPath(SIMD_PLAIN); }

TEST(VoiceFilterLanes, EveryVectorPathMatchesPlainFilters) {
    for (SimdPath path : vectorPathsThatRun()) {
        SCOPED_TRACE(simdPathName(path));
        checkPath(path);
    }
}
