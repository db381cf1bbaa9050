#include "synth/finite_scan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "support/simd_path.h"
#include "synth/constants.h"

// One odd sample in a block of ordinary ones, at the edges of the vector
// steps, for the plain scan and the eight-lane one.
TEST(FiniteScan, EveryFormFindsTheOneSampleThatIsNotFinite) {
    const struct {
        float sample;
        bool finite;
    } cases[] = {{NAN, false},    {-NAN, false},      {INFINITY, false}, {-INFINITY, false},
                 {FLT_MAX, true}, {-FLT_MAX, true},   {1e-45f, true},    {-0.0f, true}};
    const struct {
        const char* name;
        bool (*scan)(const float*);
        SimdPath needs;
    } forms[] = {{"plain", channelIsFinitePlain, SIMD_PLAIN},
                 {"avx2", channelIsFiniteAvx2, SIMD_AVX2}};
    float block[BLOCK_FRAMES];
    for (const auto& form : forms) {
        if (form.needs > bestSimdPath()) {
            std::printf("skipping the %s form: not on this processor or in this build\n",
                        form.name);
            continue;
        }
        for (const auto& c : cases) {
            for (uint32_t at : {0u, 7u, 8u, 255u, BLOCK_FRAMES - 1}) {
                for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) block[i] = float(i) * -0.25f;
                block[at] = c.sample;
                EXPECT_EQ(form.scan(block), c.finite)
                    << form.name << ", " << c.sample << " at " << at;
            }
        }
    }
}
