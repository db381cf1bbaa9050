// A sound shaped in a host goes back into the song and out again: a preset
// saved through lilv's state API, as hosts save them, becomes an instrument
// block (quillmoor-songc --from-preset) or an instrument of a source (from
// preset), the compiled image gives a preset bundle (--lv2-presets), and
// every port comes back as the byte the plugin played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "plugin/port_layout.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

const std::string SONGC = QUILLMOOR_SONGC_PROGRAM;

struct PortValues {
    TestWorld* world;
    const std::vector<float>* controls;
};

const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
    auto* values = static_cast<PortValues*>(data);
    TestInstance finder;
    finder.world = values->world;
    uint32_t index = finder.portIndex(symbol);
    if (index == UINT32_MAX || index < PORT_FIRST_PARAM) return nullptr;
    *size = sizeof(float);
    *type = values->world->urid(LV2_ATOM__Float);
    return &(*values->controls)[index];
}

// What a host would save: the instance's ports and its state (the seed).
void savePreset(TestWorld& world, TestInstance& plugin, const std::string& dir, const std::string& file) {
    PortValues values = {&world, &plugin.controls};
    LilvState* state = lilv_state_new_from_instance(world.plugin, plugin.instance, &world.map, nullptr, nullptr,
                                                    nullptr, nullptr, portValue, &values, 0, nullptr);
    ASSERT_TRUE(state);
    lilv_state_set_label(state, "shaped in a host");
    EXPECT_EQ(lilv_state_save(world.world, &world.map, &world.unmap, state, nullptr, dir.c_str(), file.c_str()), 0);
    lilv_state_free(state);
}

void collectByte(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    (void)size;
    (void)type;
    auto* bytes = static_cast<std::map<std::string, float>*>(data);
    (*bytes)[symbol] = *static_cast<const float*>(value);
}

// Every parameter port's value in a preset file, read back with lilv.
std::map<std::string, float> presetPorts(TestWorld& world, const std::string& path) {
    std::map<std::string, float> ports;
    LilvState* state = lilv_state_new_from_file(world.world, &world.map, nullptr, path.c_str());
    EXPECT_TRUE(state) << path;
    if (!state) return ports;
    lilv_state_emit_port_values(state, collectByte, &ports);
    lilv_state_free(state);
    return ports;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PluginSongPresets, AHostsPresetComesBackAsTheSameBytes) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    TestInstance plugin;
    ASSERT_TRUE(plugin.create(world));
    // Values a host may hold: between bytes, out of range, every port different.
    std::map<std::string, uint8_t> expected;
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        float value = float((n * 37) % 113) - 6.0f + (n % 3 == 0 ? 0.4f : n % 3 == 1 ? 0.6f : 0.0f);
        plugin.controls[PORT_FIRST_PARAM + n] = value;
        char symbol[32];
        paramSymbol(paramOfPort(n), symbol);
        expected[symbol] = portByte(value);
    }
    std::string dir = temporaryDirectory();
    savePreset(world, plugin, dir + "/saved.lv2", "my lead.ttl");
    const std::string preset = dir + "/saved.lv2/my lead.ttl";

    int status = 0;
    std::string block = runCommand(SONGC + " --from-preset '" + preset + "' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << block;
    EXPECT_NE(block.find("\n# The plugin's seed is not carried"), std::string::npos) << block;
    EXPECT_NE(block.find("\ninstrument my_lead\n"), std::string::npos) << block;
    // The same state saved as a session's folder gives the same lines.
    savePreset(world, plugin, dir + "/session", "state.ttl");
    std::string fromSession = runCommand(SONGC + " --from-preset " + dir + "/session --name my_lead", status);
    ASSERT_EQ(status, 0) << fromSession;
    EXPECT_EQ(fromSession.substr(fromSession.find("\n# The")), block.substr(block.find("\n# The")));
    // The block in a source, and the same preset named in a source.
    const std::string tail = "pattern hit 16\n  play C4:4/4@100\nsection a 1\n  my_lead: hit\n";
    writeText(dir + "/block.song", "title \"Round trip\"\ntempo 120\n" + block + tail);
    writeText(dir + "/named.song",
              "title \"Round trip\"\ntempo 120\ninstrument my_lead from preset \"saved.lv2/my lead.ttl\"\n" + tail);
    for (const char* name : {"block", "named"}) {
        std::string compiled = runCommand(SONGC + " " + dir + "/" + name + ".song -o " + dir + "/" + name +
                                              ".bin --depfile " + dir + "/" + name + ".d",
                                          status);
        ASSERT_EQ(status, 0) << compiled;
    }
    EXPECT_EQ(readTextFile(dir + "/block.bin"), readTextFile(dir + "/named.bin"));
    // The build notices an edited preset.
    EXPECT_NE(readTextFile(dir + "/named.d").find("lead.ttl"), std::string::npos) << readTextFile(dir + "/named.d");

    std::string out = runCommand(SONGC + " --lv2-presets " + dir + "/block.bin " + dir + "/back.lv2", status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, float> ports = presetPorts(world, dir + "/back.lv2/inst0.ttl");
    ASSERT_EQ(ports.size(), expected.size());
    for (const auto& port : ports) EXPECT_EQ(port.second, float(expected.at(port.first))) << port.first;
    runCommand("rm -r " + dir, status);
}

TEST(PluginSongPresets, AnotherPluginsPresetIsRefusedNamingItsUri) {
    std::string dir = temporaryDirectory();
    writeText(dir + "/other.ttl",
              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
              "<> a pset:Preset ; lv2:appliesTo <urn:example:another-synth> ;\n"
              "    lv2:port [ lv2:symbol \"gain\" ; pset:value 0.5 ] .\n");
    int status = 0;
    std::string out = runCommand(SONGC + " --from-preset " + dir + "/other.ttl", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("<urn:example:another-synth>"), std::string::npos) << out;
    runCommand("rm -r " + dir, status);
}

TEST(PluginSongPresets, APresetBundleListsEachInstrumentAsTitleAndName) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    std::string dir = temporaryDirectory();
    int status = 0;
    // A folder with other files in it (~/.lv2 itself, say) is left alone.
    writeText(dir + "/notes.txt", "mine");
    std::string out = runCommand(SONGC + " --lv2-presets " + QUILLMOOR_PIECE_SOURCE + " " + dir, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("not empty"), std::string::npos) << out;
    EXPECT_EQ(readTextFile(dir + "/manifest.ttl"), "");
    out = runCommand(SONGC + " --lv2-presets " + QUILLMOOR_PIECE_SOURCE + " " + dir + "/piece.lv2", status);
    ASSERT_EQ(status, 0) << out;
    // Valid beside the plugin's own description, as hosts read them.
    std::string checked = runCommand("sord_validate $(find /usr/lib/lv2 -name '*.ttl') " +
                                         std::string(QUILLMOOR_LV2_BUNDLE) + "/*.ttl " + dir + "/piece.lv2/*.ttl",
                                     status);
    EXPECT_NE(checked.find("Found 0 errors"), std::string::npos) << checked;
    EXPECT_EQ(checked.find("warning"), std::string::npos) << checked;
    CompiledSong piece;
    ASSERT_TRUE(compileSong(QUILLMOOR_PIECE_SOURCE, piece));
    // Loaded as hosts load bundles: the presets appear beside the plugin's own.
    LilvNode* bundle = lilv_new_file_uri(world.world, nullptr, (dir + "/piece.lv2/").c_str());
    lilv_world_load_bundle(world.world, bundle);
    lilv_node_free(bundle);
    LilvNode* presetClass = lilv_new_uri(world.world, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
    std::set<std::string> labels;
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.world, preset);
        LilvState* state = lilv_state_new_from_world(world.world, &world.map, preset);
        if (state && lilv_state_get_label(state)) labels.insert(lilv_state_get_label(state));
        if (state) lilv_state_free(state);
    }
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);
    for (const std::string& name : piece.names) {
        EXPECT_EQ(labels.count("Ostravel - Brindlewake: " + name), 1u) << name;
    }
    runCommand("rm -r " + dir, status);
}

}  // namespace
