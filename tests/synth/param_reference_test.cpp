// The reference against the engine: times measured from rendered voices,
// words decoded by the modulation matrix and the effect chain, and the
// starting sound played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "effects/effect_chain.h"
#include "platform/tick.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"
#include "synth/starting_sound.h"
#include "synth/synth_tables.h"
#include "voice/voice_batch.h"

namespace {

// Length of one block in milliseconds at the fixture's 44100 frames a second. A block count from
// blocksIn times this gives a time in ms, so measured times are only as fine as one block.
const double BLOCK_MS = 1000.0 * BLOCK_FRAMES / 44100.0;

// Builds one instrument from one byte per parameter and renders it a block at a time into the
// fixture's own left and right buffers. The fixture owns the tables and the instrument and frees
// them when it goes out of scope, so each loop pass in the tests gets a fresh one.
struct VoiceFixture {
    std::unique_ptr<SynthTables> tables{new SynthTables()};
    Instrument* instrument;
    VoiceBatch batch;
    alignas(16) float left[BLOCK_FRAMES];
    alignas(16) float right[BLOCK_FRAMES];

    // Pins the tick count and builds the tables from seed 1 first, so every fixture starts from
    // the same tables and tick. Voices get their blocks before reset, and the parameters are set
    // last through paramFromByte. `bytes` must hold PARAM_COUNT entries.
    explicit VoiceFixture(const uint8_t* bytes) {
        pinTickCount(777);
        Random random = {1};
        tables->build(random);
        tables->sampleRate = 44100;
        instrument = allocateInstrument();
        for (Voice& v : instrument->voices) v.allocateBlocks();
        instrument->reset();
        for (uint32_t p = 0; p < PARAM_COUNT; ++p) instrument->params[p] = paramFromByte(bytes[p]);
    }
    // Undoes the pin from the constructor, so a later fixture or test does not run with this
    // fixture's pinned tick.
    ~VoiceFixture() {
        freeInstrument(instrument);
        unpinTickCount();
    }
    // Zeroes both buffers so that each block starts from silence, then returns whatever
    // instrument->render returns.
    float render() {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) left[i] = right[i] = 0.0f;
        return instrument->render(*tables, {left, right}, batch);
    }
    // Blocks rendered while voice 0's envelope 1 is in the stage (a voice
    // whose release has fallen below hearing stops a little early).
    uint32_t blocksIn(int32_t stage) {
        uint32_t blocks = 0;
        // Stops when the stage changes, when voice 0 goes idle, or after 10000 blocks, so a stage
        // that never ends cannot hang the test. Whole blocks are counted, so a block in which the
        // stage ends counts as a full block.
        while (instrument->voices[0].mod.env1.stage == stage && !instrument->voices[0].idle() && blocks < 10000) {
            render();
            ++blocks;
        }
        return blocks;
    }
};

// The " s" test matches "1.50 s" and scales it to 1500, while "250 ms" has no " s" and stays 250.
// Text with no leading number, such as "never", reads as 0.
double leadingNumber(const std::string& text) {
    double value = std::strtod(text.c_str(), nullptr);
    return text.find(" s") != std::string::npos ? value * 1000.0 : value;
}

}  // namespace

TEST(ParamReference, EnvelopeTimesAreTheTimesARenderedVoiceTakes) {
    // Each byte sets both the attack and the release of envelope 1. Sustain is pinned to 100, and
    // every other parameter comes from the starting sound.
    const uint8_t bytes[] = {0, 10, 25, 50, 75, 100};
    for (uint8_t byte : bytes) {
        uint8_t sound[PARAM_COUNT];
        for (uint32_t p = 0; p < PARAM_COUNT; ++p) sound[p] = STARTING_SOUND[p];
        sound[ENV1_ATTACK] = byte;
        sound[ENV1_SUSTAIN] = 100;
        sound[ENV1_RELEASE] = byte;
        VoiceFixture f(sound);
        // The attack is timed from the first block. The decay is rendered through without being
        // timed, and the note is released only afterwards, so the measured release starts from the
        // sustain level.
        f.instrument->noteOn(60, 100);
        double attack = f.blocksIn(STAGE_ATTACK) * BLOCK_MS;
        f.blocksIn(STAGE_DECAY);
        f.instrument->noteOff(60);
        double release = f.blocksIn(STAGE_RELEASE) * BLOCK_MS;
        // The text rounds to three figures.
        EXPECT_NEAR(leadingNumber(paramValueText(ENV1_ATTACK, byte)), attack, attack * 0.005) << int(byte);
        // The release allows 1% plus one whole block, because a quiet voice can go idle before its
        // release stage ends. At byte 0 the attack may be 0 blocks, which makes its tolerance 0,
        // so the text must then read exactly 0.
        EXPECT_NEAR(leadingNumber(paramValueText(ENV1_RELEASE, byte)), release, release * 0.01 + BLOCK_MS)
            << int(byte);
    }
    // For ENV2_ATTACK, "never" begins exactly at byte 103.
    EXPECT_EQ(paramValueText(ENV2_ATTACK, 103), "never");
    EXPECT_NE(paramValueText(ENV2_ATTACK, 102), "never");
}

// Each case gives a parameter and a byte with the exact text paramValueText must return, and a
// failure prints the parameter's name. The cases include ends of the range: LP_CUTOFF reads 20030
// Hz at both 100 and 150, and VOLUME 0 reads "silent" rather than a dB figure.
TEST(ParamReference, WorkedValues) {
    struct Case {
        int param;
        uint8_t byte;
        const char* text;
    };
    const Case cases[] = {
        {VOLUME, 50, "+0.0 dB"},           {VOLUME, 25, "-12.0 dB"},         {VOLUME, 0, "silent"},
        {LP_CUTOFF, 100, "20030 Hz"},      {LP_CUTOFF, 150, "20030 Hz"},     {HP_CUTOFF, 0, "30 Hz"},
        {HP_CUTOFF, 50, "2530 Hz"},        {LP_RESONANCE, 95, "x0.90"},      {OSC_OCTAVE, 50, "+0 semitones"},
        {OSC_OCTAVE, 38, "+12 semitones"}, {OSC_OCTAVE, 100, "-48 semitones"}, {POLYPHONY, 33, "6 voices"},
        {POLYPHONY, 0, "1 voice"},         {LFO1_SHAPE, 20, "sine"},         {LFO1_SHAPE, 21, "ramp_up"},
        {LFO2_SHAPE, 81, "random"},        {LP_ON, 50, "off"},               {HP_ON, 51, "on"},
        {LFO1_RETRIGGER, 49, "off"},       {LFO1_RETRIGGER, 50, "on"},       {NOISE_BANDWIDTH, 99, "x0.99"},
        {NOISE_BANDWIDTH, 100, "unfiltered"}, {ROUTE3_AMOUNT, 55, "x1"},     {ROUTE3_AMOUNT, 60, "x4"},
        {EFFECT_KIND_2, 70, "equaliser"},  {EFFECT_KIND_2, 80, "none"},      {DELAY_TIME_LEFT, 25, "250 ms"},
        {EQ_MID_GAIN, 50, "+0.0 dB"},      {LFO1_RATE, 100, "7.96 Hz"},      {LFO1_DEPTH, 50, "x0.25"},
        {ROUTE0_SOURCE, 112, "env2"},      {ROUTE0_SOURCE, 113, "none"},     {ROUTE0_TARGET, 103, "env2_decay"},
        {ROUTE0_TARGET, 104, "none"},      {FORMANT_VOWEL, 100, "set 4"},     {RESERVED_19, 30, "-"},           {OSC_FIXED_FREQUENCY, 0, "off"},
    };
    for (const Case& c : cases) EXPECT_EQ(paramValueText(c.param, c.byte), c.text) << PARAM_NAMES[c.param];
}

TEST(ParamReference, WordsMakeTheChoicesTheEngineReads) {
    // Route targets: the matrix's key for each word, in the words' order.
    const int32_t targetKeys[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The word count is asserted first, so the loop below never reads past the sixteen entries of
    // targetKeys.
    const ParamReference& target = paramReference(ROUTE0_TARGET);
    ASSERT_EQ(target.wordCount, 16u);
    std::unique_ptr<SynthTables> tables(new SynthTables());
    tables->sampleRate = 44100;
    for (uint32_t w = 0; w < target.wordCount; ++w) {
        Instrument* instrument = allocateInstrument();
        // Source byte 75 must select SOURCE_ENV1, so the source check below holds for every word.
        // The tables are not built; only sampleRate is set.
        instrument->params[ROUTE0_SOURCE] = paramFromByte(75);
        instrument->params[ROUTE0_TARGET] = paramFromByte(target.words[w].byte);
        // A zeroed matrix is started afresh for each word, so no route from an earlier word
        // carries over.
        ModMatrix matrix = {};
        matrix.start(0.0f, 0.0f);
        matrix.evaluate(*tables, *instrument);
        EXPECT_EQ(matrix.routes[0].target, targetKeys[w]) << target.words[w].word;
        EXPECT_EQ(matrix.routes[0].source, SOURCE_ENV1);
        freeInstrument(instrument);
    }
    const ParamReference& effect = paramReference(EFFECT_KIND_9);
    for (uint32_t w = 0; w < effect.wordCount; ++w) {
        // The word at index w must make wantedEffectKind choose kind w, so EFFECT_KIND_9's words
        // are listed in kind order starting at 0.
        EXPECT_EQ(wantedEffectKind(paramFromByte(effect.words[w].byte)), int32_t(w)) << effect.words[w].word;
    }
    // Every word reads back as itself.
    for (int param = 0; param < int(PARAM_COUNT); ++param) {
        const ParamReference& r = paramReference(param);
        EXPECT_STREQ(r.name, PARAM_NAMES[param]);
        for (uint32_t w = 0; w < r.wordCount; ++w) {
            EXPECT_EQ(paramValueText(param, r.words[w].byte), r.words[w].word) << r.name;
        }
    }
}

TEST(ParamReference, EveryEffectSettingNamesTheEffectThatReadsIt) {
    // Treats DISTORTION_AMOUNT through EQ_HIGH_GAIN as one unbroken run of ids. Each of them must
    // be in the effects group and name a kind from 1 to 7, while a filter parameter names kind 0.
    for (int param = DISTORTION_AMOUNT; param <= EQ_HIGH_GAIN; ++param) {
        const ParamReference& r = paramReference(param);
        EXPECT_EQ(r.group, GROUP_EFFECTS);
        EXPECT_GE(r.effectKind, 1) << r.name;
        EXPECT_LE(r.effectKind, 7) << r.name;
    }
    EXPECT_EQ(paramReference(LP_CUTOFF).effectKind, 0);
}

TEST(StartingSound, PlaysAPlainCentredToneAtTheWrittenPitch) {
    VoiceFixture f(STARTING_SOUND);
    // Note 69 must give voice 0 exactly 440 Hz, compared as floats with no tolerance. Forty blocks
    // of squared samples are summed per side: the left total must exceed 1 so that the tone is
    // heard, and the two sides must agree within 1%.
    f.instrument->noteOn(69, 100);
    // Both sides play the same level (the right phase starts a little later).
    double left = 0.0, right = 0.0;
    for (int b = 0; b < 40; ++b) {
        f.render();
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            left += double(f.left[i]) * f.left[i];
            right += double(f.right[i]) * f.right[i];
        }
    }
    EXPECT_GT(left, 1.0);
    EXPECT_NEAR(left / right, 1.0, 0.01);
    EXPECT_EQ(f.instrument->voices[0].frequency, 440.0f);
    EXPECT_EQ(paramValueText(OSC_OCTAVE, STARTING_SOUND[OSC_OCTAVE]), "+0 semitones");
    EXPECT_EQ(paramValueText(ROUTE0_SOURCE, STARTING_SOUND[ROUTE0_SOURCE]), "env1");
    EXPECT_EQ(paramValueText(ROUTE0_TARGET, STARTING_SOUND[ROUTE0_TARGET]), "osc_volume");
}
