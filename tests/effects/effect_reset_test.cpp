/*
 * Checks the reset of each kind in EFFECT_KINDS from index 1 up. For each, two instances are
 * created from the same seed, noise is run through one of them, and that one must then differ from
 * the untouched one. After reset the two must be equal again, compared over the byte size the kind
 * reports.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/effect_rig.h"
#include "effects/equaliser.h"
#include "effects/flanger.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"



// After a reset an instance is byte for byte what create made, the chorus
// with the phases it drew then.
TEST(EffectReset, EveryKindReturnsToItsCreatedState) {
    for (int32_t kind = 1; kind < EFFECT_KIND_COUNT; ++kind) {
        EffectRig rig;
        for (int p = DISTORTION_AMOUNT; p <= EQ_HIGH_GAIN; ++p) rig.setByte(ParamId(p), 40);
        Random random = {12345};
        void* used = EFFECT_KINDS[kind].create(random, testReach());
        // Reseeding before the second create gives the chorus the same phase draws as the first.
        random = {12345};
        void* fresh = EFFECT_KINDS[kind].create(random, testReach());
        ASSERT_TRUE(used && fresh);
        rig.noise(3 * BLOCK_FRAMES, 7);
        rig.run(EFFECT_KINDS[kind].process, used);
        const uint32_t bytes = EFFECT_KINDS[kind].bytes(testReach());
        // Processing must change the state; if it did not, the check after reset would prove
        // nothing.
        ASSERT_NE(std::memcmp(used, fresh, bytes), 0) << kind;
        EFFECT_KINDS[kind].reset(used);
        EXPECT_EQ(std::memcmp(used, fresh, bytes), 0) << kind;
        destroyEffect(used);
        destroyEffect(fresh);
    }
}
