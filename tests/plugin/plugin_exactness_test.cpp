// The plugin against the render tool: a song of one instrument played
// through the plugin, converted to 16 bits as the player converts, is the
// render sample for sample after the reported latency, whatever the host's
// buffer size.
#include <gtest/gtest.h>

#include "tests/plugin/plugin_fixture.h"

namespace {

const uint32_t TAIL_BLOCKS = 150;  // the releases and the effects' tails

struct ExactCase {
    const char* song;
    uint32_t seed;
};

class PluginExactness : public ::testing::TestWithParam<ExactCase> {
protected:
    TestWorld world;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.load(error)) << error;
    }
    void TearDown() override { world.release(); }
};

TEST_P(PluginExactness, MatchesTheRenderAtEveryBufferSize) {
    CompiledSong song;
    ASSERT_TRUE(compileSong(std::string(QUILLMOOR_PLUGIN_SOUNDS) + "/" + GetParam().song, song));
    ASSERT_EQ(song.names.size(), 1u);
    const uint64_t blocks = song.notes[0].back().frame / 512 + TAIL_BLOCKS;
    std::vector<int16_t> expected;
    ASSERT_TRUE(renderWithTool(song.image, GetParam().seed, blocks, expected));
    ASSERT_EQ(expected.size(), 2 * blocks * 512);

    for (uint32_t bufferFrames : {64u, 512u, 1000u, 4096u}) {
        SCOPED_TRACE("host buffer of " + std::to_string(bufferFrames) + " frames");
        auto plugin = startInstance(world, GetParam().seed, song.params[0]);
        ASSERT_TRUE(plugin);
        plugin->play(512 + blocks * 512, bufferFrames, song.notes[0]);
        EXPECT_EQ(plugin->latency, 512.0f);
        std::vector<int16_t> played = pcmFrom(*plugin, 512, blocks * 512);
        size_t firstDifference = 0;
        while (firstDifference < played.size() && played[firstDifference] == expected[firstDifference]) {
            ++firstDifference;
        }
        EXPECT_EQ(firstDifference, played.size()) << "first difference at frame " << firstDifference / 2;
        // The lead is silence.
        for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(plugin->outLeft[i], 0.0f);
        plugin->release();
    }
    // The songs are not silent: the comparison means something.
    int peak = 0;
    for (int16_t s : expected) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
}

INSTANTIATE_TEST_SUITE_P(Sounds, PluginExactness,
                         ::testing::Values(ExactCase{"plain_tone.song", 4242}, ExactCase{"unison_filtered.song", 777},
                                           ExactCase{"effect_chain.song", 1234567},
                                           ExactCase{"starting_sound.song", 99}),
                         [](const ::testing::TestParamInfo<ExactCase>& info) {
                             std::string name = info.param.song;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
