// A session saved by a host with an earlier plugin (sessions/before_names.lv2,
// written through lilv before the ports had names in words, groups and
// defaults) restores into today's plugin: every port found by its symbol,
// and the seed, so it sounds as it did.
#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include "plugin/port_layout.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

const uint32_t SESSION_SEED = 424242;

struct Restoring {
    TestInstance* plugin = nullptr;
    uint32_t found = 0;
    std::vector<std::string> missing;
};

void restorePort(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    (void)size;
    (void)type;
    auto* restoring = static_cast<Restoring*>(data);
    uint32_t index = restoring->plugin->portIndex(symbol);
    if (index == UINT32_MAX) {
        restoring->missing.push_back(symbol);
        return;
    }
    restoring->plugin->controls[index] = *static_cast<const float*>(value);
    restoring->found += 1;
}

TEST(PluginSession, ASessionSavedBeforeTheNamesRestoresEveryPortAndTheSeed) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    const std::string path = std::string(QUILLMOOR_PLUGIN_SESSIONS) + "/before_names.lv2/state.ttl";
    LilvState* state = lilv_state_new_from_file(world.world, &world.map, nullptr, path.c_str());
    ASSERT_TRUE(state) << path;

    TestInstance restored;
    ASSERT_TRUE(restored.create(world));
    Restoring restoring;
    restoring.plugin = &restored;
    lilv_state_restore(state, restored.instance, restorePort, &restoring, 0, nullptr);
    lilv_state_free(state);
    EXPECT_EQ(restoring.found, PARAM_PORT_COUNT);
    for (const std::string& symbol : restoring.missing) ADD_FAILURE() << "no port " << symbol;
    restored.activate();

    // The same bytes under the saved seed, set the way the tests set them.
    std::vector<uint8_t> bytes(110, 0);
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        bytes[paramOfPort(n)] = portByte(restored.controls[PORT_FIRST_PARAM + n]);
    }
    auto fresh = startInstance(world, SESSION_SEED, bytes);
    ASSERT_TRUE(fresh);
    const std::vector<MidiMessage> notes = {{0, {0x90, 60, 100}}, {30000, {0x80, 60, 0}}};
    restored.play(44100, 512, notes);
    fresh->play(44100, 512, notes);
    EXPECT_EQ(pcmFrom(restored, 0, 44100), pcmFrom(*fresh, 0, 44100));
}

}  // namespace
