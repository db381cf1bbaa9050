#include "synth/finite_scan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "support/simd_path.h"
#include "support/simd_paths.h"
#include "synth/constants.h"
#include "synth/kernel_table.h"
#include "synth/runaway_bound.h"

// One odd sample in a block of ordinary ones, at the edges of the vector
// steps, on every path that runs: at the top bound only
// infinity and NaN are stopped; at a bound of 2^4 (exponent 131) a sample
// of 16 or more is stopped too, and one just under it passes.
TEST(FiniteScan, EveryFormFindsTheOneSampleOverItsBound) {
    const struct {
        float sample;
        uint32_t boundExponent;
        bool within;
    } cases[] = {{NAN, 255, false},       {-NAN, 255, false},     {INFINITY, 255, false},
                 {-INFINITY, 255, false}, {FLT_MAX, 255, true},   {-FLT_MAX, 255, true},
                 {1e-45f, 255, true},     {-0.0f, 255, true},     {NAN, 131, false},
                 {INFINITY, 131, false},  {16.0f, 131, false},    {-16.0f, 131, false},
                 {15.999999f, 131, true}, {-15.999999f, 131, true}, {1e30f, 1, false}};
    std::vector<SimdPath> paths = vectorPathsThatRun();
    paths.insert(paths.begin(), SIMD_PLAIN);
    float block[BLOCK_FRAMES];
    for (SimdPath path : paths) {
        const char* name = simdPathName(path);
        bool (*scan)(const float*, uint32_t) = kernelsFor(path).channelWithinBound;
        for (const auto& c : cases) {
            for (uint32_t at : {0u, 7u, 8u, 255u, BLOCK_FRAMES - 1}) {
                // The ordinary samples stay under 2^-1, within every bound tested.
                for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) block[i] = float(i) * -0.0009f;
                block[at] = c.sample;
                EXPECT_EQ(scan(block, c.boundExponent), c.within)
                    << name << ", " << c.sample << " at " << at << " under exponent "
                    << c.boundExponent;
            }
        }
    }
}

// The bound for a scale is the power of two at or under 2^19 / scale.
TEST(FiniteScan, TheRunawayBoundFollowsTheScale) {
    const struct {
        float scale;
        uint32_t exponent;
    } cases[] = {{1.0f, 127 + 19},   {22000.0f, 127 + 4}, {32768.0f, 127 + 4},
                 {32769.0f, 127 + 3}, {0.0f, 255},         {-1.0f, 255},
                 {INFINITY, 255},     {NAN, 255},          {1e-35f, 255},
                 {1e20f, 127 - 48}};
    for (const auto& c : cases) {
        EXPECT_EQ(runawayBoundExponent(c.scale), c.exponent) << c.scale;
    }
    EXPECT_EQ(runawayBoundLevel(127 + 4), 16.0f);
}
