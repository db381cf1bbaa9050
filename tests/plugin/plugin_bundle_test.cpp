// The bundle as hosts see it: Turtle that validates against the LV2
// schemas, loads without a warning, and ports that carry everything a host
// needs (the validator alone misses a port without an index).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <lv2/core/lv2.h>

#include "plugin/param_choices.h"
#include "plugin/port_layout.h"
#include "plugin/port_words.h"
#include "effects/effect_chain.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"
#include "synth/starting_sound.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

// Returns the group URI only when the port names exactly one group, otherwise an empty string, so
// a missing or doubled group fails the comparisons that use it.
std::string portGroupUri(TestWorld& world, const LilvPort* port) {
    LilvNode* group = lilv_new_uri(world.world, "http://lv2plug.in/ns/ext/port-groups#group");
    LilvNodes* values = lilv_port_get_value(world.plugin, port, group);
    std::string uri = values && lilv_nodes_size(values) == 1 ? lilv_node_as_uri(lilv_nodes_get_first(values)) : "";
    lilv_nodes_free(values);
    lilv_node_free(group);
    return uri;
}

// The installed LV2 schemas are validated together with the bundle's Turtle in one run, so terms
// the bundle takes from those vocabularies resolve; the exit status, the zero-error summary and
// the absence of any warning are each required.
TEST(PluginBundle, TurtleValidatesAgainstTheSchemas) {
    int status = 0;
    std::string out = runCommand(std::string("sord_validate $(find /usr/lib/lv2 -name '*.ttl') ") +
                                     QUILLMOOR_LV2_BUNDLE + "/*.ttl",
                                 status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Found 0 errors"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

// Links the bundle into a fresh directory and puts that directory first on LV2_PATH ahead of the
// installed vocabularies. The info tool then runs twice: once keeping only its error output, which
// must be empty, and once for the listing.
TEST(PluginBundle, LilvLoadsItWithoutAWord) {
    std::string dir = temporaryDirectory();
    int status = 0;
    runCommand("ln -s " + std::string(QUILLMOOR_LV2_BUNDLE) + " " + dir + "/quillmoor.lv2", status);
    ASSERT_EQ(status, 0);
    // Everything lilv says goes to standard error; the listing to standard output.
    std::string errors = runCommand("LV2_PATH=" + dir + ":/usr/lib/lv2 lv2info urn:quillmoor:instrument 2>&1 >/dev/null", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    std::string listing = runCommand("LV2_PATH=" + dir + ":/usr/lib/lv2 lv2info urn:quillmoor:instrument", status);
    EXPECT_NE(listing.find("Class:             Instrument"), std::string::npos) << listing;
    // Latency must be reported on port 3, the index TestInstance connects to its latency field.
    EXPECT_NE(listing.find("Has latency:       yes, reported by port 3"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Author:            The Quillmoor developers"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Author Email:      mailto:maintainers@quillmoor.invalid"), std::string::npos) << listing;
    // The temporary directory is removed only when the ASSERT above did not end the test first.
    runCommand("rm -r " + dir, status);
}

// A host titles each group of controls with the group's lv2:name (jalv's
// window does); without one it shows "(null)".
TEST(PluginBundle, EveryPortGroupHasAHeading) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    LilvNode* lv2Name = lilv_new_uri(world.world, LV2_CORE__name);
    // For each parameter port, follows the group the port names to that group's lv2:name, which
    // must be non-empty and equal the group label.
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        const PortGroup group = portGroup(paramOfPort(n));
        SCOPED_TRACE(group.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, PORT_FIRST_PARAM + n);
        LilvNode* uri = lilv_new_uri(world.world, portGroupUri(world, port).c_str());
        LilvNode* heading = lilv_world_get(world.world, uri, lv2Name, nullptr);
        ASSERT_NE(heading, nullptr);
        EXPECT_STRNE(lilv_node_as_string(heading), "");
        EXPECT_EQ(lilv_node_as_string(heading), std::string(group.label));
        lilv_node_free(heading);
        lilv_node_free(uri);
    }
    lilv_node_free(lv2Name);
}

// Checks the port count, then for every port that the Turtle itself writes one index equal to its
// position and gives a symbol; ports below PORT_FIRST_PARAM are checked for nothing more.
TEST(PluginBundle, EveryPortHasItsIndexSymbolAndRange) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    EXPECT_TRUE(lilv_plugin_verify(world.plugin));
    ASSERT_EQ(lilv_plugin_get_num_ports(world.plugin), PORT_COUNT);

    LilvNode* indexUri = lilv_new_uri(world.world, LV2_CORE__index);
    LilvNode* integer = lilv_new_uri(world.world, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri(world.world, LV2_CORE__enumeration);
    LilvNode* control = lilv_new_uri(world.world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world.world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < PORT_COUNT; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, i);
        ASSERT_TRUE(port) << "port " << i;
        // The index as written in the Turtle, not only the order lilv made up.
        LilvNodes* written = lilv_port_get_value(world.plugin, port, indexUri);
        ASSERT_EQ(lilv_nodes_size(written), 1u) << "port " << i;
        EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(written)), int(i));
        lilv_nodes_free(written);
        const char* symbol = lilv_node_as_string(lilv_port_get_symbol(world.plugin, port));
        ASSERT_TRUE(symbol);
        if (i < PORT_FIRST_PARAM) continue;

        // Parameter ports have their own order, so paramOfPort maps the port's offset back to a
        // parameter before the expected symbol, name and group are built.
        uint32_t param = paramOfPort(i - PORT_FIRST_PARAM);
        SCOPED_TRACE(PARAM_NAMES[param]);
        char expected[32];
        paramSymbol(param, expected);
        EXPECT_STREQ(symbol, expected);
        LilvNode* name = lilv_port_get_name(world.plugin, port);
        EXPECT_EQ(lilv_node_as_string(name), portName(param));
        lilv_node_free(name);
        EXPECT_EQ(portGroupUri(world, port), std::string(PLUGIN_URI) + "#" + portGroup(param).symbol);
        EXPECT_TRUE(lilv_port_is_a(world.plugin, port, control));
        EXPECT_TRUE(lilv_port_is_a(world.plugin, port, input));
        // Every parameter port is an integer control input from 0 to 100 whose default is that
        // parameter's starting-sound value.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(world.plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        EXPECT_EQ(lilv_node_as_float(def), float(STARTING_SOUND[param]));
        EXPECT_EQ(lilv_node_as_float(min), 0.0f);
        EXPECT_EQ(lilv_node_as_float(max), 100.0f);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        EXPECT_TRUE(lilv_port_has_property(world.plugin, port, integer));
        // Choices take their bytes only; measures show their landmarks.
        ParamChoices choices = choicesOfParam(param);
        // Choice parameters are enumerations with one scale point per choice; the others get one
        // scale point for each landmark byte whose value text is not "-", and null points count as
        // zero.
        EXPECT_EQ(lilv_port_has_property(world.plugin, port, enumeration), choices.count > 0);
        LilvScalePoints* points = lilv_port_get_scale_points(world.plugin, port);
        uint32_t landmarks = 0;
        for (uint8_t byte : PARAM_LANDMARK_BYTES) landmarks += paramValueText(int(param), byte) != "-";
        EXPECT_EQ(points ? lilv_scale_points_size(points) : 0u, choices.count > 0 ? choices.count : landmarks);
        lilv_scale_points_free(points);
    }
    for (LilvNode* node : {indexUri, integer, enumeration, control, input}) lilv_node_free(node);
    world.release();
}

// A choice's listed byte is the one its word in a source compiles to, so a
// host that snaps to the list and a song that names the choice agree.
TEST(PluginBundle, ChoicesAreTheBytesOfTheReferencesWords) {
    // Only parameters with reference words and no wordForm are checked; choice i must carry the
    // byte of reference word i.
    for (uint32_t param = 0; param < 110; ++param) {
        const ParamReference& reference = paramReference(int(param));
        if (reference.wordCount == 0 || reference.wordForm) continue;
        SCOPED_TRACE(PARAM_NAMES[param]);
        ParamChoices choices = choicesOfParam(param);
        ASSERT_EQ(choices.count, reference.wordCount);
        for (uint32_t i = 0; i < choices.count; ++i) EXPECT_EQ(choices.choices[i].byte, reference.words[i].byte);
    }
}

TEST(PluginBundle, NamesTheProjectsLicence) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    LilvNode* licence = lilv_new_uri(world.world, "http://usefulinc.com/ns/doap#license");
    LilvNodes* values = lilv_plugin_get_value(world.plugin, licence);
    // Exactly one licence value is required on the plugin, and it must be the expected URI.
    ASSERT_EQ(values ? lilv_nodes_size(values) : 0u, 1u);
    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(values)), "http://spdx.org/licenses/MIT");
    lilv_nodes_free(values);
    lilv_node_free(licence);
    world.release();
}

// Each choice's byte makes the choice it is named for.
TEST(PluginBundle, EffectKindScalePointsMakeTheirKinds) {
    // Each of the 8 kind choices, scaled from its byte by 0.01 (25 becomes 0.25), must make
    // wantedEffectKind return that choice's position k.
    ParamChoices kinds = choicesOfParam(EFFECT_KIND_3);
    ASSERT_EQ(kinds.count, 8u);
    for (uint32_t k = 0; k < kinds.count; ++k) {
        EXPECT_EQ(wantedEffectKind(float(kinds.choices[k].byte) * 0.01f), int32_t(k)) << kinds.choices[k].label;
    }
}

TEST(PluginBundle, RefusesOtherSampleRatesWithAMessage) {
    TestWorld world;
    std::string error;
    ASSERT_TRUE(world.load(error)) << error;
    // The log is cleared per rate, so the message found comes from that refused attempt; a failed
    // create leaves the instance null, so its destructor frees nothing.
    for (double rate : {48000.0, 22050.0, 96000.0}) {
        world.log.clear();
        TestInstance plugin;
        EXPECT_FALSE(plugin.create(world, rate)) << rate;
        EXPECT_NE(world.log.find("44100 Hz only"), std::string::npos) << world.log;
    }
    world.release();
}

}  // namespace
