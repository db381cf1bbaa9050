// The plugin under a hostile host: random values on its ports every 512
// frames and bursts of notes, at host blocks of 512, 64 and 1 frames.
// Whatever the knobs do, nothing it outputs is infinite or NaN, and once the
// notes and the sound are off, the ports are back at a sane sound and a few
// seconds have passed, it sounds as a fresh instance does: no runaway burst
// survives in its effects or its voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "plugin/port_layout.h"
#include "synth/runaway_bound.h"
#include "synth/param_id.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

const uint32_t BLOCK = 512;
const uint32_t SETTLE_BLOCKS = 3 * 44100 / BLOCK;
const uint32_t CHORD_BLOCKS = 44100 / BLOCK;
const uint32_t PORTS_PER_BLOCK = 10;
const uint32_t MAX_BURST = 32;
const int SEEDS = 20;

bool allFinite(const TestInstance& plugin) {
    for (size_t i = 0; i < plugin.outLeft.size(); ++i) {
        if (!std::isfinite(plugin.outLeft[i]) || !std::isfinite(plugin.outRight[i])) return false;
    }
    return true;
}

std::vector<MidiMessage> chordAt(uint64_t frame) {
    return {{frame, {0x90, 60, 100}}, {frame, {0x90, 64, 100}}, {frame, {0x90, 67, 100}}};
}

// RMS of the output from `from` on.
double rmsFrom(const TestInstance& plugin, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < plugin.outLeft.size(); ++i) {
        sum += double(plugin.outLeft[i]) * plugin.outLeft[i] + double(plugin.outRight[i]) * plugin.outRight[i];
    }
    return std::sqrt(sum / double(2 * (plugin.outLeft.size() - from)));
}

// The piece's pad: its 110 bytes, or none when the piece has no pad.
std::vector<uint8_t> piecePadBytes() {
    CompiledSong piece;
    if (!compileSong(std::string(QUILLMOOR_PIECE_SOURCE), piece)) return {};
    for (size_t k = 0; k < piece.names.size(); ++k) {
        if (piece.names[k] == "pad") return piece.params[k];
    }
    return {};
}

}  // namespace

struct HostileRun {
    uint32_t hostBlock;  // frames per run() call
    uint32_t seconds;    // of hostile automation
};

class PluginHostileHost : public testing::TestWithParam<HostileRun> {};

TEST_P(PluginHostileHost, NoKnobWrecksItAndItRecovers) {
    const uint32_t hostBlock = GetParam().hostBlock;
    const uint32_t hostileBlocks = GetParam().seconds * 44100 / BLOCK;
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    const std::vector<uint8_t> padBytes = piecePadBytes();
    ASSERT_EQ(padBytes.size(), PARAM_COUNT);

    auto fresh = startInstance(world, 1, padBytes);
    fresh->play(uint64_t(CHORD_BLOCKS) * BLOCK, BLOCK, chordAt(0));
    const double freshLevel = rmsFrom(*fresh, 0);
    ASSERT_GT(freshLevel, 0.0);

    int recovered = 0;
    for (int seed = 0; seed < SEEDS; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng{uint32_t(seed)};
        auto plugin = startInstance(world, 1, padBytes);
        std::vector<uint32_t> paramPorts;
        for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) paramPorts.push_back(PORT_FIRST_PARAM + n);
        std::vector<uint8_t> held(128, 0);
        // Each 512 frames' messages are a list of their own, played in host blocks.
        auto runBlock = [&](const std::vector<MidiMessage>& midi) {
            plugin->nextMessage = 0;
            for (uint32_t done = 0; done < BLOCK; done += hostBlock) plugin->run(hostBlock, midi);
        };
        for (uint32_t block = 0; block < hostileBlocks; ++block) {
            for (uint32_t k = 0; k < PORTS_PER_BLOCK; ++k) {
                plugin->controls[paramPorts[rng() % paramPorts.size()]] = float(rng() % 101);
            }
            std::vector<MidiMessage> midi;
            const uint64_t frame = plugin->streamFrame;
            if (rng() % 16 == 0) {
                uint32_t burst = 1 + rng() % MAX_BURST;
                for (uint32_t n = 0; n < burst; ++n) {
                    uint8_t note = uint8_t(24 + rng() % 80);
                    midi.push_back({frame + rng() % BLOCK, {0x90, note, uint8_t(1 + rng() % 127)}});
                    held[note] = 1;
                }
            }
            if (rng() % 8 == 0) {
                for (uint8_t note = 0; note < 128; ++note) {
                    if (held[note] && rng() % 3 == 0) {
                        midi.push_back({frame + BLOCK - 1, {0x80, note, 0}});
                        held[note] = 0;
                    }
                }
            }
            std::sort(midi.begin(), midi.end(),
                      [](const MidiMessage& a, const MidiMessage& b) { return a.frame < b.frame; });
            runBlock(midi);
        }
        // All notes off, all sound off, the pad's own values again, three seconds of silence.
        runBlock({{plugin->streamFrame, {0xB0, 123, 0}}, {plugin->streamFrame, {0xB0, 120, 0}}});
        plugin->setParamBytes(padBytes.data());
        for (uint32_t block = 0; block < SETTLE_BLOCKS; ++block) runBlock({});
        const size_t chordFrom = plugin->outLeft.size();
        std::vector<MidiMessage> chord = chordAt(plugin->streamFrame);
        for (uint32_t block = 0; block < CHORD_BLOCKS; ++block) {
            runBlock(block == 0 ? chord : std::vector<MidiMessage>{});
        }
        EXPECT_TRUE(allFinite(*plugin));
        const double level = rmsFrom(*plugin, chordFrom);
        if (level > freshLevel / 2 && level < freshLevel * 2) recovered += 1;
        else ADD_FAILURE() << "level " << level << " against a fresh " << freshLevel;
    }
    EXPECT_GE(recovered, SEEDS - 1);
    // The knobs made the sound run away, and the host's log was told.
    EXPECT_NE(world.log.find("Quillmoor: the sound ran away and was dropped ("), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, PluginHostileHost,
                         testing::Values(HostileRun{512, 60}, HostileRun{64, 20}, HostileRun{1, 20}),
                         [](const testing::TestParamInfo<HostileRun>& info) {
                             return "Frames" + std::to_string(info.param.hostBlock);
                         });

// Ten equalisers at gain byte 75 (+10.9 dB each) on two held notes: every
// setting is within the ports' range, yet together they add up far past the
// bound. The instrument is caught in the block that passes it, says so in
// one line, and nothing it plays ever reaches the bound.
TEST(PluginRunaway, StackedEqualisersNeverPassTheBoundAndSayItOnce) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    std::vector<uint8_t> bytes = piecePadBytes();
    ASSERT_EQ(bytes.size(), PARAM_COUNT);
    for (uint32_t n = 0; n < 10; ++n) bytes[EFFECT_KIND_0 + n] = 70;
    for (uint32_t p : {EQ_LOW_GAIN, EQ_MID_GAIN, EQ_HIGH_GAIN}) bytes[p] = 75;
    auto plugin = startInstance(world, 1, bytes);
    plugin->play(uint64_t(10) * 44100, BLOCK, {{0, {0x90, 48, 100}}, {0, {0x90, 55, 100}}});
    // Output units: 1.0 is full scale, so the bound is 16.
    const float bound = RUNAWAY_BOUND / 32768.0f;
    float loudest = 0.0f;
    for (size_t i = 0; i < plugin->outLeft.size(); ++i) {
        loudest = std::max({loudest, std::fabs(plugin->outLeft[i]), std::fabs(plugin->outRight[i])});
    }
    EXPECT_TRUE(allFinite(*plugin));
    EXPECT_LT(loudest, bound);
    size_t lines = 0;
    for (size_t at = world.log.find("ran away"); at != std::string::npos; at = world.log.find("ran away", at + 1)) {
        lines += 1;
    }
    EXPECT_EQ(lines, 1u) << world.log;
}
