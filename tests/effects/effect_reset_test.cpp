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

namespace {

const uint32_t INSTANCE_BYTES[EFFECT_KIND_COUNT] = {
    0,
    sizeof(Distortion),
    sizeof(StereoDelay),
    sizeof(Chorus),
    sizeof(Flanger),
    sizeof(Reverb),
    sizeof(FormantFilter),
    sizeof(Equaliser),
};

}  // namespace

// After a reset an instance is byte for byte what create made, the chorus
// with the phases it drew then.
TEST(EffectReset, EveryKindReturnsToItsCreatedState) {
    for (int32_t kind = 1; kind < EFFECT_KIND_COUNT; ++kind) {
        EffectRig rig;
        for (int p = DISTORTION_AMOUNT; p <= EQ_HIGH_GAIN; ++p) rig.setByte(ParamId(p), 40);
        Random random = {12345};
        void* used = EFFECT_REGISTRY.create[kind](random);
        random = {12345};
        void* fresh = EFFECT_REGISTRY.create[kind](random);
        ASSERT_TRUE(used && fresh);
        rig.noise(3 * BLOCK_FRAMES, 7);
        rig.run(EFFECT_REGISTRY.process[kind], used);
        ASSERT_NE(std::memcmp(used, fresh, INSTANCE_BYTES[kind]), 0) << kind;
        EFFECT_REGISTRY.reset[kind](used);
        EXPECT_EQ(std::memcmp(used, fresh, INSTANCE_BYTES[kind]), 0) << kind;
        destroyEffect(used);
        destroyEffect(fresh);
    }
}
