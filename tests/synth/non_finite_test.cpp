// Containment at the level of whole songs: an instrument that runs away to
// infinity or NaN loses its own sound where it does, and every other
// instrument, and the mix, sound exactly as they would without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_registry.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/finite_scan.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"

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
    // Instrument 1's stem in output units: its loudest sample, and how many
    // of its samples after the first second reach full scale.
    const Synth* synth = nullptr;
    uint32_t blocksSeen = 0;
    float loudestStem = 0.0f;
    size_t stemSamples = 0;
    size_t stemAtFullScale = 0;
};

void checkFinite(void* context, uint32_t slot, StereoBuffer block) {
    auto* render = static_cast<Render*>(context);
    if (!blockIsFinite(block)) render->everyInstrumentBlockFinite = false;
    if (slot != 1) return;
    const float scale = render->synth->instruments[1]->outputScale;
    const bool afterFirstSecond = render->blocksSeen++ * BLOCK_FRAMES >= SAMPLE_RATE;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        for (float sample : {block.left[i], block.right[i]}) {
            const float level = std::fabs(sample) * scale;
            render->loudestStem = std::fmax(render->loudestStem, level);
            if (!afterFirstSecond) continue;
            render->stemSamples += 1;
            render->stemAtFullScale += level >= 32767.0f;
        }
    }
}

Render render(const std::vector<ImageInstrument>& instruments, uint32_t blocks, bool contained = true) {
    setRunawayContainment(contained);
    Render out;
    SynthFixture f;
    f.load(buildSongImage(120, instruments));
    out.synth = f.synth.get();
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
    out.synth = nullptr;
    setRunawayContainment(true);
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

// The ladder at volume 50 passes the runaway bound within a few blocks: the
// voice ends there. It adds nothing, its four filter blocks start from zero,
// it goes idle, and the reverb it fed starts afresh, so the instrument is
// silent from that block until its next note, which sounds again.
TEST(NonFiniteContainment, AVoiceThatRunsAwayEndsAndItsEffectsStartAfresh) {
    ImageInstrument i = ladderBeforeReverb();
    i.params[VOLUME] = 50;
    SynthFixture f;
    f.load(buildSongImage(120, {i}));
    Instrument& instrument = *f.synth->instruments[0];
    const Voice& voice = instrument.voices[0];
    f.synth->play();
    uint32_t block = 0;
    while (instrument.nonFinite.drops == 0 && block < 200) {
        f.block();
        ++block;
    }
    ASSERT_EQ(instrument.nonFinite.drops, 1u);
    EXPECT_EQ(instrument.nonFinite.voicesEnded, 1u);
    EXPECT_EQ(instrument.nonFinite.firstBlock, block - 1);
    EXPECT_EQ(instrument.nonFinite.cause, CAUSE_LOWPASS);
    EXPECT_EQ(instrument.nonFinite.settings[0], 0.5f);   // cutoff
    EXPECT_EQ(instrument.nonFinite.settings[1], 0.95f);  // resonance
    EXPECT_TRUE(voice.idle());
    const VoiceFilter zero = {};
    for (const VoiceFilter* filter :
         {voice.noise.lowpass, voice.noise.highpass, voice.lowpass, voice.highpass}) {
        EXPECT_EQ(std::memcmp(filter, &zero, sizeof zero), 0);
    }
    // The reverb kept nothing of what came before: no tail follows.
    for (int n = 0; n < 3; ++n) {
        f.block();
        for (float sample : f.synth->slotBuffers[0]) ASSERT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(instrument.nonFinite.drops, 1u);
    instrument.noteOn(48, 100);
    f.block();
    EXPECT_EQ(voice.active, 1);
    EXPECT_NE(f.synth->slotBuffers[0][100], 0.0f);
}

// At volume byte 255 (gain 42) a plain tone is already far over full scale:
// its voices end before their sum can reach the reverb.
TEST(NonFiniteContainment, VoicesFarOverFullScaleNeverReachTheChain) {
    ImageInstrument loud = ladderBeforeReverb();
    loud.params[VOLUME] = 255;
    Render r = render({pad(), loud}, 120);
    EXPECT_TRUE(r.everyInstrumentBlockFinite);
    EXPECT_EQ(r.logs[0].drops, 0u);
    EXPECT_GT(r.logs[1].voicesEnded, 0u);
}

namespace {

const uint8_t DISTORTION_KIND_BYTE = 10;
const uint8_t DELAY_KIND_BYTE = 20;
const uint8_t CHORUS_KIND_BYTE = 30;
const uint8_t FLANGER_KIND_BYTE = 40;

// A short note every quarter second: its level envelope has a shape to follow.
ImageInstrument pulse() {
    ImageInstrument i = audibleInstrument();
    i.events.clear();
    for (uint16_t row = 0; row < 96; row += 2) {
        i.events.push_back({row, 72, 100});
        i.events.push_back({uint16_t(row + 1), 72, 0});
    }
    return i;
}

// One held note into an effect at its extreme.
ImageInstrument runawayEffect(uint8_t kind, uint32_t param, uint8_t byte) {
    ImageInstrument i = audibleInstrument();
    i.params[EFFECT_KIND_0] = kind;
    i.params[param] = byte;
    i.events = {{0, 48, 127}};
    return i;
}

ImageInstrument ladderIntoReverb() {
    ImageInstrument i = ladderBeforeReverb();
    i.params[VOLUME] = 50;
    return i;
}
ImageInstrument reverbRoom255() {
    ImageInstrument i = runawayEffect(REVERB_KIND_BYTE, REVERB_ROOM_SIZE, 255);
    i.params[REVERB_WET] = 50;
    return i;
}
ImageInstrument delayFeedback255() {
    ImageInstrument i = runawayEffect(DELAY_KIND_BYTE, DELAY_FEEDBACK, 255);
    i.params[DELAY_TIME_LEFT] = 10;
    i.params[DELAY_TIME_RIGHT] = 15;
    return i;
}
ImageInstrument flanger255() {
    ImageInstrument i = runawayEffect(FLANGER_KIND_BYTE, FLANGER_FEEDBACK, 255);
    for (uint32_t p : {FLANGER_LFO_RATE, FLANGER_LFO_LIMIT, FLANGER_DEPTH}) i.params[p] = 255;
    return i;
}
ImageInstrument chorusFeedback255() {
    ImageInstrument i = runawayEffect(CHORUS_KIND_BYTE, CHORUS_FEEDBACK, 255);
    i.params[CHORUS_RATE] = 50;
    i.params[CHORUS_DEPTH] = 50;
    return i;
}
ImageInstrument distortionIntoDelay() {
    ImageInstrument i = runawayEffect(DISTORTION_KIND_BYTE, DISTORTION_AMOUNT, 255);
    i.params[EFFECT_KIND_1] = DELAY_KIND_BYTE;
    i.params[DELAY_TIME_LEFT] = 20;
    i.params[DELAY_TIME_RIGHT] = 20;
    i.params[DELAY_FEEDBACK] = 60;
    return i;
}

const uint8_t EQUALISER_KIND_BYTE = 70;

ImageInstrument delayFeedback150() {
    ImageInstrument i = delayFeedback255();
    i.params[DELAY_FEEDBACK] = 150;
    i.events = pulse().events;
    return i;
}
ImageInstrument delayFeedback255Pulsed() {
    ImageInstrument i = delayFeedback255();
    i.events = pulse().events;
    return i;
}
ImageInstrument reverbRoom255Pulsed() {
    ImageInstrument i = reverbRoom255();
    i.events = pulse().events;
    return i;
}
// A distortion past 1 (exponent -0.3: the quietest samples come out 22.6
// times full scale) tamed by an equaliser at gain byte 1 on all three bands:
// loud on the way, quiet where it reaches the mix.
ImageInstrument distortionIntoQuietEqualiser() {
    ImageInstrument i = runawayEffect(DISTORTION_KIND_BYTE, DISTORTION_AMOUNT, 130);
    i.params[EFFECT_KIND_1] = EQUALISER_KIND_BYTE;
    for (uint32_t p : {EQ_LOW_GAIN, EQ_MID_GAIN, EQ_HIGH_GAIN}) i.params[p] = 1;
    return i;
}
// Four equalisers at full gain (x11 each) on one loud voice: every stage
// stays stable, yet together they add up far past the bound.
ImageInstrument fourLoudEqualisers() {
    ImageInstrument i = audibleInstrument();
    i.params[VOLUME] = 100;
    for (uint32_t n = 0; n < 4; ++n) i.params[EFFECT_KIND_0 + n] = EQUALISER_KIND_BYTE;
    for (uint32_t p : {EQ_LOW_GAIN, EQ_MID_GAIN, EQ_HIGH_GAIN}) i.params[p] = 100;
    i.events = {{0, 48, 127}};
    return i;
}

// Mean absolute level of the mix over 50 ms windows (both channels).
std::vector<double> levelEnvelope(const std::vector<int16_t>& pcm, size_t fromFrame) {
    const size_t window = SAMPLE_RATE / 20;
    std::vector<double> levels;
    for (size_t start = fromFrame; start + window <= pcm.size() / 2; start += window) {
        double sum = 0.0;
        for (size_t i = 2 * start; i < 2 * (start + window); ++i) sum += std::abs(double(pcm[i]));
        levels.push_back(sum / double(2 * window));
    }
    return levels;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

}  // namespace

// Each kind of runaway beside a clean instrument: nothing non-finite reaches
// the mix, the instrument's stem never passes the bound, and the containment
// acts where the sound grows without end (the flanger clamps its own output,
// the chorus settles under the bound, and a stage that is loud on the way is
// left alone when the chain brings its level back). Where it acts, the mix is
// unclipped after the first second and the clean instrument is heard as it
// sounds alone; a loop that cannot fade is stopped before its stem clips.
TEST(NonFiniteContainment, NoRunawayWrecksTheMix) {
    const struct {
        const char* name;
        ImageInstrument (*runaway)();
        bool grows;
        bool heardClean;
        bool stemUnclipped;  // under 0.1 % of its stem at full scale after the first second
    } cases[] = {
        {"ladder into a reverb", ladderIntoReverb, true, true, true},
        {"reverb room size 255", reverbRoom255, true, false, true},
        {"delay feedback 255", delayFeedback255, true, false, true},
        {"flanger at 255", flanger255, false, false, false},
        {"chorus feedback 255", chorusFeedback255, false, false, false},
        {"distortion 255 into a delay", distortionIntoDelay, true, false, false},
        {"distortion 130 into an equaliser at byte 1", distortionIntoQuietEqualiser, false, false, false},
        {"four equalisers at full gain", fourLoudEqualisers, true, true, false},
        {"delay feedback 150", delayFeedback150, true, false, true},
        {"delay feedback 255, fed by a note every quarter second", delayFeedback255Pulsed, true, false, true},
        {"reverb room size 255, fed by a note every quarter second", reverbRoom255Pulsed, true, false, true},
    };
    const uint32_t blocks = 12 * SAMPLE_RATE / BLOCK_FRAMES;
    const size_t oneSecond = SAMPLE_RATE;
    Render solo = render({pulse()}, blocks);
    const std::vector<double> soloLevels = levelEnvelope(solo.pcm, oneSecond);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render both = render({pulse(), c.runaway()}, blocks);
        EXPECT_TRUE(both.everyInstrumentBlockFinite);
        EXPECT_EQ(both.logs[1].drops > 0, c.grows);
        EXPECT_LT(both.loudestStem, RUNAWAY_BOUND);
        if (!c.grows) {
            // Nothing was judged to run away: the render is the one without containment.
            EXPECT_EQ(both.pcm, render({pulse(), c.runaway()}, blocks, false).pcm);
        }
        if (c.stemUnclipped) {
            EXPECT_LT(double(both.stemAtFullScale), 0.001 * double(both.stemSamples))
                << both.stemAtFullScale << " of " << both.stemSamples;
        }
        if (!c.heardClean) continue;
        size_t clipped = 0, counted = 0;
        for (size_t i = 2 * oneSecond; i < both.pcm.size(); ++i, ++counted) {
            clipped += both.pcm[i] == 32767 || both.pcm[i] == -32768;
        }
        EXPECT_LT(double(clipped), 0.001 * double(counted)) << clipped << " of " << counted;
        EXPECT_GT(correlation(levelEnvelope(both.pcm, oneSecond), soloLevels), 0.9);
    }
}

TEST(NonFiniteContainment, WarningNamesTheInstrumentTimeAndCause) {
    float params[PARAM_COUNT] = {};
    params[REVERB_ROOM_SIZE] = 2.55f;
    NonFiniteLog lowpass = {};
    lowpass.record(119, CAUSE_LOWPASS, 0.5f, 2.55f);
    lowpass.voicesEnded = 1;
    NonFiniteLog reverb = {};
    reverb.recordEffect(6000, 2, EFFECT_REVERB);
    reverb.record(6001, CAUSE_LOWPASS, 1.0f, 1.0f);  // later drops only count
    reverb.record(6002, CAUSE_VOICE_SUM, 1.0f, 1.0f);
    reverb.voicesEnded = 3;
    NonFiniteLog volume = {};
    volume.record(0, CAUSE_VOLUME, 2.55f, 0.0f);
    const std::string longName(100, 'p');
    const struct {
        const NonFiniteLog* log;
        uint32_t slot;
        const char* name;
        std::string line;
    } cases[] = {
        {&lowpass, 3, "pad",
         "warning: instrument 'pad' (3) ran away at 0:01.38 (its lowpass runs away at resonance "
         "x0.90 (the filter's limit) and cutoff 5030 Hz); its sound was dropped there, 1 voice ended"},
        {&reverb, 0, nullptr,
         "warning: instrument 0 ran away at 1:09.65 (its reverb in slot 2 runs away at "
         "room size 2.55 (comb feedback x1.41, damping x0.00)); its sound was dropped there and 2 "
         "more times, 3 voices ended"},
        {&volume, 31, longName.c_str(),
         "warning: instrument '" + longName.substr(0, 60) + "\u2026' (31) ran away at 0:00.00 (its volume of "
         "+32.5 dB takes its voices past the bound); its sound was dropped there"},
    };
    for (const auto& c : cases) {
        char line[400];
        ASSERT_TRUE(nonFiniteWarning(*c.log, params, c.slot, c.name, SAMPLE_RATE, line, sizeof line));
        EXPECT_EQ(std::string(line), c.line);
    }
    NonFiniteLog clean = {};
    char line[8] = "x";
    EXPECT_FALSE(nonFiniteWarning(clean, params, 0, "pad", SAMPLE_RATE, line, sizeof line));
    EXPECT_STREQ(line, "x");
}

// The stage named is the one that grew the sound: a ladder at high resonance
// before a harmless highpass is the lowpass's fault, and a plain tone at a
// huge volume is the volume's.
TEST(NonFiniteContainment, TheCauseIsTheStageThatGrewTheSound) {
    ImageInstrument ladderAndHighpass = ladderIntoReverb();
    ladderAndHighpass.params[HP_ON] = 100;
    ladderAndHighpass.params[HP_CUTOFF] = 12;
    ladderAndHighpass.params[HP_RESONANCE] = 0;
    ImageInstrument loudTone = audibleInstrument();
    loudTone.params[VOLUME] = 255;
    loudTone.params[OSC_VOLUME] = 255;
    loudTone.events = {{0, 60, 127}};
    const struct {
        const char* name;
        ImageInstrument instrument;
        int32_t cause;
    } cases[] = {
        {"ladder alone", ladderIntoReverb(), CAUSE_LOWPASS},
        {"ladder before a highpass", ladderAndHighpass, CAUSE_LOWPASS},
        {"plain tone at volume 255", loudTone, CAUSE_VOLUME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render r = render({pulse(), c.instrument}, 300);
        EXPECT_GT(r.logs[1].drops, 0u);
        EXPECT_EQ(r.logs[1].cause, c.cause);
    }
}
