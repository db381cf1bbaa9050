// The plugin under a hostile host: random values on its ports every block
// and bursts of notes for a minute of sound. Whatever the knobs do, nothing
// it outputs is infinite or NaN, and once the notes are off, the ports are
// back at a sane sound and a few seconds have passed, it sounds as a fresh
// instance does: no runaway burst survives in its effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "plugin/port_layout.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

const uint32_t BLOCK = 512;
const uint32_t HOSTILE_BLOCKS = 60 * 44100 / BLOCK;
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

}  // namespace

TEST(PluginHostileHost, NoKnobWrecksItAndItRecovers) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    CompiledSong piece;
    ASSERT_TRUE(compileSong(std::string(QUILLMOOR_PIECE_SOURCE), piece));
    size_t pad = 0;
    while (pad < piece.names.size() && piece.names[pad] != "pad") ++pad;
    ASSERT_LT(pad, piece.names.size());
    const std::vector<uint8_t>& padBytes = piece.params[pad];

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
        // Each block's messages are a list of their own.
        auto runBlock = [&](const std::vector<MidiMessage>& midi) {
            plugin->nextMessage = 0;
            plugin->run(BLOCK, midi);
        };
        for (uint32_t block = 0; block < HOSTILE_BLOCKS; ++block) {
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
        // All notes off, the pad's own values again, three seconds of silence.
        runBlock({{plugin->streamFrame, {0xB0, 123, 0}}});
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
    // The knobs made voices run away, and each that did told the host's log.
    EXPECT_NE(world.log.find("Quillmoor: a voice ran away and was ended ("), std::string::npos);
}
