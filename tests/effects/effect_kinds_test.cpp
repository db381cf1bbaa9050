#include <gtest/gtest.h>

#include <cmath>

#include "effect_rig.h"
#include "effects/effect_chain.h"

// Every kind through the chain in slot 0: it is created, keeps the block
// finite for a mid-range setting, and is released with the slots.
TEST(EffectKinds, EachKindRunsInTheChain) {
    Random random = {1};
    for (int kind = EFFECT_DISTORTION; kind < EFFECT_KIND_COUNT; ++kind) {
        EffectRig rig;
        for (int id = DISTORTION_AMOUNT; id <= EQ_HIGH_GAIN; ++id) rig.setByte(ParamId(id), 40);
        rig.setByte(EFFECT_KIND_0, kind * 10);
        for (int block = 0; block < 4; ++block) {
            rig.noise(BLOCK_FRAMES, uint32_t(block + 1), 0.5f);
            updateEffectSlots(random, *rig.instrument);
            runEffectChain(testTables(), *rig.instrument, {rig.left.data(), rig.right.data()}, false);
            ASSERT_EQ(rig.instrument->effectKinds[0], kind);
            ASSERT_NE(rig.instrument->effectInstances[0], nullptr);
            for (uint32_t n = 0; n < BLOCK_FRAMES; ++n) {
                ASSERT_TRUE(std::isfinite(rig.left[n]) && std::isfinite(rig.right[n])) << kind;
            }
        }
        destroyEffectSlots(*rig.instrument);
        EXPECT_EQ(rig.instrument->effectInstances[0], nullptr);
    }
}
