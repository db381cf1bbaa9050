// The presets are the piece's sixteen sounds: each loads through lilv with
// its instrument's bytes and, played with that instrument's notes, follows
// the instrument's stem of a render of the piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include "piece_events.h"
#include "image_writer.h"
#include "piece_parser.h"
#include "piece_source.h"
#include "synth/param_id.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

// One seed serves both the tool's render and every instance, so their seeded parts start alike.
const uint32_t SEED = 31337;
// Extra 512-frame blocks after each last note, for releases and effect tails.
const uint32_t TAIL_BLOCKS = 400;
const uint32_t WINDOW_FRAMES = 2205;  // 50 ms

// lilv's set-port callback: the value is read as a float, whatever size and type say, and stored
// at the port found by symbol. controls.at throws on an index past the ports, such as one for an
// unknown symbol.
void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    (void)size;
    (void)type;
    auto* plugin = static_cast<TestInstance*>(data);
    plugin->controls.at(plugin->portIndex(symbol)) = *static_cast<const float*>(value);
}

bool hasChorus(const std::vector<uint8_t>& bytes) {
    for (uint32_t slot = 0; slot < 10; ++slot) {
        // An effect kind byte is scaled by 0.1 and rounded; byte 30 gives 3.0 and so counts as a
        // chorus slot.
        if (std::lround(float(bytes[EFFECT_KIND_0 + slot]) * 0.01f * 10.0f) == 3) return true;
    }
    return false;
}

// The level of each 50 ms window of interleaved stereo.
std::vector<double> levels(const int16_t* pcm, uint64_t frames) {
    std::vector<double> out;
    // Only whole windows are measured; a trailing partial window is dropped. Indices are doubled
    // because the samples are interleaved left/right.
    for (uint64_t start = 0; start + WINDOW_FRAMES <= frames; start += WINDOW_FRAMES) {
        double sum = 0;
        for (uint64_t i = 2 * start; i < 2 * (start + WINDOW_FRAMES); ++i) sum += double(pcm[i]) * pcm[i];
        // RMS over both channels of the window.
        out.push_back(std::sqrt(sum / (2.0 * WINDOW_FRAMES)));
    }
    return out;
}

// Pearson correlation of two series of the same length; a constant series makes both ab and aa *
// bb zero, giving NaN, which fails any EXPECT_GT.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(a.size());
    meanB /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

// The piece with one instrument and its tracks alone.
std::vector<uint8_t> soloImage(const std::string& name) {
    // Keeps only the instrument named name and, in every section, only its tracks. Errors are
    // reported through EXPECT, but the image is returned anyway.
    PieceSource source;
    PieceEvents events;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(parsePieceSource(readTextFile(QUILLMOOR_PIECE_SOURCE), "piece", source, error)) << error;
    std::vector<PieceInstrument> kept;
    for (const PieceInstrument& instrument : source.instruments) {
        if (instrument.name == name) kept.push_back(instrument);
    }
    source.instruments = kept;
    for (PieceSection& section : source.sections) {
        std::vector<Track> tracks;
        for (const Track& track : section.tracks) {
            if (track.instrument == name) tracks.push_back(track);
        }
        section.tracks = tracks;
    }
    EXPECT_TRUE(expandPiece(source, events, error) && buildSongImage(source, events, image, error)) << error;
    return image;
}

TEST(PluginPresets, EachPresetFollowsItsInstrumentsStem) {
    CompiledSong piece;
    ASSERT_TRUE(compileSong(QUILLMOOR_PIECE_SOURCE, piece));
    ASSERT_EQ(piece.names.size(), 16u);
    uint64_t blocks = 0;
    // The render runs until the latest-ending instrument's last note block plus the tail.
    for (const auto& notes : piece.notes) blocks = std::max(blocks, notes.back().frame / 512 + TAIL_BLOCKS);
    std::string stems = temporaryDirectory();
    std::vector<int16_t> mix;
    ASSERT_TRUE(renderWithTool(piece.image, SEED, blocks, mix, stems));
    // Only the stems written into the stems directory are used, so the mix is dropped.
    mix.clear();

    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    LilvNode* presetClass = lilv_new_uri(world.world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
    std::map<std::string, const LilvNode*> byLabel;
    LilvNode* label = lilv_new_uri(world.world, "http://www.w3.org/2000/01/rdf-schema#label");
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // Each preset's resource must be loaded before its label can be read. Presets with the
        // same label overwrite one another in the map, which the size check below would catch.
        lilv_world_load_resource(world.world, preset);
        LilvNode* name = lilv_world_get(world.world, preset, label, nullptr);
        ASSERT_TRUE(name);
        byLabel[lilv_node_as_string(name)] = preset;
        lilv_node_free(name);
    }
    EXPECT_EQ(byLabel.size(), 16u);

    for (size_t k = 0; k < piece.names.size(); ++k) {
        SCOPED_TRACE("preset " + piece.names[k]);
        ASSERT_TRUE(byLabel.count(piece.names[k]));
        auto plugin = std::make_unique<TestInstance>();
        ASSERT_TRUE(plugin->create(world));
        ASSERT_TRUE(plugin->setSeed(SEED));
        LilvState* state = lilv_state_new_from_world(world.world, &world.map, byLabel[piece.names[k]]);
        ASSERT_TRUE(state);
        // Ports are restored through setPortValue with no flags and no features.
        lilv_state_restore(state, plugin->instance, setPortValue, plugin.get(), 0, nullptr);
        lilv_state_free(state);
        // The ports now hold the instrument's bytes.
        std::vector<float> expectedControls = plugin->controls;
        // Writing the compiled instrument's bytes must leave the restored controls unchanged,
        // which proves the preset holds exactly those bytes.
        plugin->setParamBytes(piece.params[k].data());
        EXPECT_EQ(plugin->controls, expectedControls);

        plugin->activate();
        uint64_t played = piece.notes[k].back().frame / 512 + TAIL_BLOCKS;
        // 512 lead frames cover the latency; pcmFrom then skips them, so ours lines up with the
        // stem. The host buffer of 1024 frames differs from the renderer's 512-frame blocks.
        plugin->play(512 + played * 512, 1024, piece.notes[k]);
        std::vector<int16_t> ours = pcmFrom(*plugin, 512, played * 512);
        plugin->release();

        char stemName[32];
        // Stems are named by instrument index in two digits: k = 3 reads "/03.wav".
        std::snprintf(stemName, sizeof stemName, "/%02u.wav", unsigned(k));
        std::vector<int16_t> stem = readPcmFile(stems + stemName);
        ASSERT_GE(stem.size(), ours.size());
        // The stem may run longer than the played span; only the overlap is compared.
        stem.resize(ours.size());
        if (!hasChorus(piece.params[k])) {
            size_t first = 0;
            while (first < ours.size() && ours[first] == stem[first]) ++first;
            EXPECT_EQ(first, ours.size()) << "first difference at frame " << first / 2;
        } else {
            // A chorus draws its phases from the generator the piece's other
            // choruses draw from too: the same sound, not the same samples.
            // On sustained chords the phases decide the comb filtering, so
            // the level follows only roughly (0.84 for the pad); exactly as
            // a render of the instrument alone, which has no other chorus.
            double r = correlation(levels(ours.data(), played * 512), levels(stem.data(), played * 512));
            EXPECT_GT(r, 0.8);
            std::vector<int16_t> alone;
            // The instrument rendered alone, with no other chorus drawing on the generator, must
            // match the plugin sample for sample.
            ASSERT_TRUE(renderWithTool(soloImage(piece.names[k]), SEED, played, alone));
            EXPECT_TRUE(alone == ours);
        }
    }
    lilv_node_free(label);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    world.release();
    // The stems directory is removed through the shell.
    std::system(("rm -r " + stems).c_str());
}

}  // namespace
