// One load, one note, one sound: a host that sets every port to its default
// from the bundle's description, and chooses no preset, hears the starting
// sound.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/port_layout.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

TEST(PluginDefaults, TheDescriptionsDefaultsPlayANote) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    TestInstance plugin;
    ASSERT_TRUE(plugin.create(world));
    std::vector<float> defaults(PORT_COUNT, NAN);
    lilv_plugin_get_port_ranges_float(world.plugin, nullptr, nullptr, defaults.data());
    for (uint32_t port = PORT_FIRST_PARAM; port < PORT_COUNT; ++port) plugin.controls[port] = defaults[port];
    plugin.activate();
    plugin.play(44100, 256, {{0, {0x90, 69, 100}}, {22050, {0x80, 69, 0}}});

    std::vector<int16_t> pcm = pcmFrom(plugin, 512, 44100 - 512);
    int peak = 0;
    for (int16_t sample : pcm) peak = std::max(peak, std::abs(int(sample)));
    EXPECT_GT(peak, 1000);
    // Centred: both channels as loud (their phases start apart).
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        left += double(pcm[i]) * pcm[i];
        right += double(pcm[i + 1]) * pcm[i + 1];
    }
    EXPECT_NEAR(left / right, 1.0, 0.05);
}

}  // namespace
