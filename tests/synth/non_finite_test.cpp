// Containment at the level of whole songs: an instrument that runs away to
// infinity or NaN loses its own sound where it does, and every other
// instrument, and the mix, sound exactly as they would without it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_registry.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/finite_scan.h"
#include "synth/instrument.h"
#include "synth/param_id.h"

namespace {

const uint8_t REVERB_KIND_BYTE = 50;

// A pad holding a chord for the whole render.
ImageInstrument pad() {
    ImageInstrument i = audibleInstrument();
    i.events = {{0, 60, 100}, {0, 64, 90}, {0, 67, 80}};
    return i;
}

// The ladder at resonance byte 95 and cutoff 50, then a reverb. Its volume
// is 0, so while finite it adds exactly nothing: the mix must then be the
// pad's alone, bit for bit.
ImageInstrument ladderBeforeReverb() {
    ImageInstrument i = audibleInstrument();
    i.params[VOLUME] = 0;
    i.params[LP_ON] = 100;
    i.params[LP_CUTOFF] = 50;
    i.params[LP_RESONANCE] = 95;
    i.params[EFFECT_KIND_0] = REVERB_KIND_BYTE;
    i.params[REVERB_ROOM_SIZE] = 50;
    i.params[REVERB_WET] = 30;
    i.params[REVERB_WIDTH] = 50;
    i.events = {{0, 48, 100}};
    return i;
}

// A reverb with room size byte 255 rings up from one short pluck until it
// overflows. Wet 0 keeps its finite ring out of the mix (0 times any finite
// sample is 0), and a key held at zero level keeps the chain awake.
ImageInstrument roomSize255() {
    ImageInstrument i = audibleInstrument();
    i.params[ENV1_SUSTAIN] = 0;
    i.params[ENV1_DECAY] = 0;  // the level falls to 0 within a block
    i.params[EFFECT_KIND_0] = REVERB_KIND_BYTE;
    i.params[REVERB_ROOM_SIZE] = 255;
    i.params[REVERB_DAMPING] = 0;
    i.params[REVERB_WET] = 0;
    i.events = {{0, 72, 127}};
    return i;
}

struct Render {
    std::vector<int16_t> pcm;
    bool everyInstrumentBlockFinite = true;
    NonFiniteLog logs[2] = {};
};

void checkFinite(void* context, uint32_t, StereoBuffer block) {
    auto* render = static_cast<Render*>(context);
    if (!blockIsFinite(block)) render->everyInstrumentBlockFinite = false;
}

Render render(const std::vector<ImageInstrument>& instruments, uint32_t blocks) {
    Render out;
    SynthFixture f;
    f.load(buildSongImage(120, instruments));
    f.synth->instrumentTap = checkFinite;
    f.synth->instrumentTapContext = &out;
    f.synth->play();
    for (uint32_t b = 0; b < blocks; ++b) {
        int16_t* pcm = f.block();
        out.pcm.insert(out.pcm.end(), pcm, pcm + 2 * BLOCK_FRAMES);
    }
    for (uint32_t k = 0; k < instruments.size() && k < 2; ++k) {
        out.logs[k] = f.synth->instruments[k]->nonFinite;
    }
    return out;
}

}  // namespace

TEST(NonFiniteContainment, OneRunawayInstrumentLeavesTheRestOfTheMixExact) {
    const struct {
        const char* name;
        ImageInstrument (*runaway)();
        uint32_t blocks;
        uint32_t firstComparedBlock;  // after the runaway's own finite sound
        int32_t cause;
    } cases[] = {
        {"ladder before a reverb", ladderBeforeReverb, 260, 0, CAUSE_LOWPASS},
        {"room size 255", roomSize255, 900, 4, CAUSE_EFFECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInstrument silent = c.runaway();
        silent.events.clear();
        Render alone = render({pad(), silent}, c.blocks);
        Render both = render({pad(), c.runaway()}, c.blocks);

        EXPECT_TRUE(both.everyInstrumentBlockFinite);
        EXPECT_EQ(both.logs[0].drops, 0u);
        EXPECT_GT(both.logs[1].drops, 0u);
        EXPECT_EQ(both.logs[1].cause, c.cause);
        size_t from = size_t(c.firstComparedBlock) * 2 * BLOCK_FRAMES;
        ASSERT_EQ(both.pcm.size(), alone.pcm.size());
        EXPECT_TRUE(std::equal(both.pcm.begin() + from, both.pcm.end(), alone.pcm.begin() + from));
    }
}

// The ladder alone runs away about every 28 blocks: the voice is silent in
// the block where it goes non-finite, its four filter blocks start from
// zero, and it sounds again in the next block.
TEST(NonFiniteContainment, AVoiceThatGoesNonFiniteSkipsOneBlockAndRestartsItsFilters) {
    ImageInstrument i = ladderBeforeReverb();
    i.params[VOLUME] = 50;
    i.params[EFFECT_KIND_0] = 0;
    SynthFixture f;
    f.load(buildSongImage(120, {i}));
    const Instrument& instrument = *f.synth->instruments[0];
    const Voice& voice = instrument.voices[0];
    f.synth->play();
    uint32_t block = 0;
    while (instrument.nonFinite.drops == 0 && block < 200) {
        f.block();
        ++block;
    }
    ASSERT_EQ(instrument.nonFinite.drops, 1u);
    EXPECT_EQ(instrument.nonFinite.firstBlock, block - 1);
    EXPECT_EQ(instrument.nonFinite.cause, CAUSE_LOWPASS);
    EXPECT_EQ(instrument.nonFinite.settings[0], 0.5f);   // cutoff
    EXPECT_EQ(instrument.nonFinite.settings[1], 0.95f);  // resonance
    for (float sample : f.synth->slotBuffers[0]) ASSERT_EQ(sample, 0.0f);
    const VoiceFilter zero = {};
    for (const VoiceFilter* filter :
         {voice.noise.lowpass, voice.noise.highpass, voice.lowpass, voice.highpass}) {
        EXPECT_EQ(std::memcmp(filter, &zero, sizeof zero), 0);
    }
    f.block();
    EXPECT_EQ(instrument.nonFinite.drops, 1u);
    EXPECT_EQ(voice.active, 1);
    EXPECT_NE(f.synth->slotBuffers[0][100], 0.0f);
}

// At volume byte 255 (gain 42) finite voice blocks overflow once mixed: the
// instrument's sum is dropped before it can reach the reverb.
TEST(NonFiniteContainment, FiniteVoicesThatOverflowTogetherNeverReachTheChain) {
    ImageInstrument loud = ladderBeforeReverb();
    loud.params[VOLUME] = 255;
    Render r = render({pad(), loud}, 120);
    EXPECT_TRUE(r.everyInstrumentBlockFinite);
    EXPECT_EQ(r.logs[1].cause, CAUSE_VOICE_SUM);
    EXPECT_EQ(r.logs[1].settings[0], 2.55f);
}

TEST(NonFiniteContainment, WarningNamesTheInstrumentTimeAndCause) {
    float params[PARAM_COUNT] = {};
    params[REVERB_ROOM_SIZE] = 2.55f;
    NonFiniteLog lowpass = {};
    lowpass.record(119, CAUSE_LOWPASS, 0.5f, 0.95f);
    NonFiniteLog reverb = {};
    reverb.recordEffect(6000, 2, EFFECT_REVERB);
    reverb.record(6001, CAUSE_LOWPASS, 1.0f, 1.0f);  // later drops only count
    reverb.record(6002, CAUSE_VOICE_SUM, 1.0f, 1.0f);
    NonFiniteLog sum = {};
    sum.record(0, CAUSE_VOICE_SUM, 2.55f, 0.0f);
    const struct {
        const NonFiniteLog* log;
        uint32_t slot;
        const char* line;
    } cases[] = {
        {&lowpass, 3,
         "warning: instrument 3 went non-finite at 0:01.38 (its lowpass runs away at resonance "
         "0.95 and cutoff 0.50); its sound was dropped there"},
        {&reverb, 0,
         "warning: instrument 0 went non-finite at 1:09.65 (its reverb in slot 2 runs away at "
         "room size 2.55); its sound was dropped there and 2 more times"},
        {&sum, 31,
         "warning: instrument 31 went non-finite at 0:00.00 (its voices together overflow at "
         "volume 2.55); its sound was dropped there"},
    };
    for (const auto& c : cases) {
        char line[300];
        ASSERT_TRUE(nonFiniteWarning(*c.log, params, c.slot, SAMPLE_RATE, line, sizeof line));
        EXPECT_STREQ(line, c.line);
    }
    NonFiniteLog clean = {};
    char line[8] = "x";
    EXPECT_FALSE(nonFiniteWarning(clean, params, 0, SAMPLE_RATE, line, sizeof line));
    EXPECT_STREQ(line, "x");
}
