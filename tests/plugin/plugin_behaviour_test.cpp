// What the plugin does with what a host sends it besides notes: port
// automation, the pedal and the all-off controllers, effect kinds that
// change while it plays, its saved state, and all of it without touching
// the heap on the audio thread.
#include <gtest/gtest.h>

#include <thread>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include "tests/plugin/allocation_counter.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

const uint32_t SEED = 2024;
const uint64_t BLOCK = 512;

MidiMessage noteOn(uint64_t block, uint8_t note, uint8_t velocity = 100) {
    return {block * BLOCK, {0x90, note, velocity}};
}
MidiMessage noteOff(uint64_t block, uint8_t note) { return {block * BLOCK, {0x80, note, 0}}; }
MidiMessage controller(uint64_t block, uint8_t number, uint8_t value) {
    return {block * BLOCK, {0xB3, number, value}};  // any channel
}

class PluginBehaviour : public ::testing::Test {
protected:
    TestWorld world;
    CompiledSong tone, effects;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.load(error)) << error;
        ASSERT_TRUE(compileSong(std::string(QUILLMOOR_PLUGIN_SOUNDS) + "/plain_tone.song", tone));
        ASSERT_TRUE(compileSong(std::string(QUILLMOOR_PLUGIN_SOUNDS) + "/effect_chain.song", effects));
    }
    void TearDown() override { world.release(); }

    std::unique_ptr<TestInstance> played(const std::vector<uint8_t>& bytes, const std::vector<MidiMessage>& midi,
                                         uint64_t blocks, uint32_t bufferFrames = 512) {
        auto plugin = startInstance(world, SEED, bytes);
        plugin->play(blocks * BLOCK, bufferFrames, midi);
        EXPECT_EQ(plugin->allocationsInRun, 0u);
        return plugin;
    }
};

bool sameFrames(const TestInstance& a, const TestInstance& b, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) {
        if (a.outLeft[i] != b.outLeft[i] || a.outRight[i] != b.outRight[i]) return false;
    }
    return true;
}

TEST_F(PluginBehaviour, AutomationChangesTheSoundFromTheNextBlock) {
    const std::vector<MidiMessage> midi = {noteOn(2, 60), noteOn(30, 64)};
    for (uint32_t bufferFrames : {512u, 1000u}) {
        SCOPED_TRACE(bufferFrames);
        auto steady = played(tone.params[0], midi, 60, bufferFrames);
        auto moved = startInstance(world, SEED, tone.params[0]);
        const uint32_t changeRun = 20;
        moved->play(uint64_t(changeRun) * bufferFrames, bufferFrames, midi);
        moved->setControl("lp_on", 100);
        moved->setControl("lp_cutoff", 10);
        moved->play(60 * BLOCK, bufferFrames, midi);
        // The first block rendered in the run that brings the change.
        uint64_t boundary = (uint64_t(changeRun) * bufferFrames + BLOCK - 1) / BLOCK * BLOCK;
        EXPECT_TRUE(sameFrames(*steady, *moved, 0, boundary));
        EXPECT_FALSE(sameFrames(*steady, *moved, boundary, boundary + BLOCK));
    }
}

// Each pair of MIDI streams must sound the same.
TEST_F(PluginBehaviour, PedalAndAllOffControllersActAsTheirNotes) {
    struct Case {
        const char* what;
        std::vector<MidiMessage> sent, same;
    };
    const Case cases[] = {
        {"the pedal holds note-offs until it is lifted",
         {controller(5, 64, 127), noteOn(10, 60), noteOff(20, 60), noteOn(22, 67), noteOff(24, 67),
          controller(40, 64, 0)},
         {noteOn(10, 60), noteOn(22, 67), noteOff(40, 60), noteOff(40, 67)}},
        {"all notes off releases every voice",
         {noteOn(10, 60), noteOn(10, 64), noteOn(12, 67), controller(30, 123, 0)},
         {noteOn(10, 60), noteOn(10, 64), noteOn(12, 67), noteOff(30, 60), noteOff(30, 64), noteOff(30, 67)}},
        {"all notes off ends what the pedal holds",
         {controller(5, 64, 100), noteOn(10, 60), noteOff(15, 60), controller(30, 123, 0), controller(50, 64, 0),
          noteOn(52, 60)},
         {noteOn(10, 60), noteOff(30, 60), noteOn(52, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = played(tone.params[0], c.sent, 90);
        auto b = played(tone.params[0], c.same, 90);
        EXPECT_TRUE(sameFrames(*a, *b, 0, 90 * BLOCK));
    }
    // And the pedal is not ignored: without it the note ends at its note-off.
    auto held = played(tone.params[0], cases[0].sent, 90);
    auto plain = played(tone.params[0], {noteOn(10, 60), noteOff(20, 60)}, 90);
    EXPECT_FALSE(sameFrames(*held, *plain, 0, 90 * BLOCK));
}

TEST_F(PluginBehaviour, AllSoundOffSilencesVoicesAndEffectTails) {
    const std::vector<MidiMessage> notes = {noteOn(4, 60), noteOn(4, 67), noteOff(20, 60), noteOff(20, 67)};
    std::vector<MidiMessage> cut = notes;
    cut.push_back(controller(24, 120, 0));
    auto ringing = played(effects.params[0], notes, 120);
    auto silenced = played(effects.params[0], cut, 120);
    // The block of window 24 plays one block later.
    const uint64_t from = 25 * BLOCK;
    EXPECT_TRUE(sameFrames(*ringing, *silenced, 0, from));
    double tail = 0;
    for (uint64_t i = from; i < 120 * BLOCK; ++i) {
        tail += std::abs(ringing->outLeft[i]);
        ASSERT_EQ(silenced->outLeft[i], 0.0f) << "frame " << i;
        ASSERT_EQ(silenced->outRight[i], 0.0f) << "frame " << i;
    }
    EXPECT_GT(tail, 0.0);  // there was a tail to cut
}

// A kind port that changes while playing: the slot passes the sound through
// until the worker's effect arrives, which it does by the next cycle. A host
// without a worker keeps the slot as it was until the next activation.
TEST_F(PluginBehaviour, AnEffectKindChangeArrivesThroughTheWorker) {
    const std::vector<MidiMessage> midi = {noteOn(2, 60), noteOn(6, 72)};
    auto dry = played(tone.params[0], midi, 40);
    for (bool withWorker : {true, false}) {
        SCOPED_TRACE(withWorker ? "with a worker" : "without a worker");
        auto plugin = startInstance(world, SEED, tone.params[0], withWorker);
        plugin->play(20 * BLOCK, 512, midi);
        plugin->setControl("distortion_amount", 90);
        plugin->setControl("effect_kind_4", 10);
        plugin->play(21 * BLOCK, 512, midi);
        EXPECT_TRUE(sameFrames(*dry, *plugin, 0, 21 * BLOCK));  // passed through
        plugin->play(40 * BLOCK, 512, midi);
        EXPECT_EQ(sameFrames(*dry, *plugin, 21 * BLOCK, 40 * BLOCK), !withWorker);
        EXPECT_EQ(plugin->allocationsInRun, 0u);
    }
}

TEST_F(PluginBehaviour, NothingTouchesTheHeapWhileItPlays) {
    if (!allocationCountingWorks()) GTEST_SKIP() << "a sanitizer owns the allocator";
    auto plugin = startInstance(world, SEED, effects.params[0]);
    std::vector<MidiMessage> midi = effects.notes[0];
    midi.push_back(controller(60, 64, 127));
    midi.push_back(controller(70, 120, 0));
    midi.push_back(noteOn(75, 62));
    midi.push_back(controller(80, 123, 0));
    plugin->play(50 * BLOCK, 333, midi);
    plugin->setControl("effect_kind_0", 50);  // distortion to reverb
    plugin->setControl("effect_kind_6", 0);   // the equaliser goes
    plugin->play(100 * BLOCK, 333, midi);
    EXPECT_EQ(plugin->allocationsInRun, 0u);
    // The counter does count.
    void* (*volatile allocate)(size_t) = malloc;
    startCountingAllocations();
    free(allocate(16));
    EXPECT_EQ(stopCountingAllocations(), 2u);
}

// Two instances with their own seeds, playing at once on two threads, each
// sound as they do alone: the clock's seed and the generator are the
// instance's own.
TEST_F(PluginBehaviour, InstancesPlayingAtOnceKeepTheirOwnSeeds) {
    const std::vector<MidiMessage>& notes = effects.notes[0];
    auto aloneA = startInstance(world, 11, effects.params[0]);
    aloneA->play(300 * BLOCK, 512, notes);
    auto aloneB = startInstance(world, 22, effects.params[0]);
    aloneB->play(300 * BLOCK, 512, notes);

    auto a = startInstance(world, 11, effects.params[0]);
    auto b = startInstance(world, 22, effects.params[0]);
    std::thread first([&] { a->play(300 * BLOCK, 256, notes); });
    std::thread second([&] { b->play(300 * BLOCK, 1000, notes); });
    first.join();
    second.join();
    EXPECT_TRUE(sameFrames(*a, *aloneA, 0, 300 * BLOCK));
    EXPECT_TRUE(sameFrames(*b, *aloneB, 0, 300 * BLOCK));
    EXPECT_FALSE(sameFrames(*a, *b, 0, 300 * BLOCK));
}

const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
    auto* plugin = static_cast<TestInstance*>(data);
    *size = sizeof(float);
    *type = plugin->world->urid(LV2_ATOM__Float);
    return &plugin->controls.at(plugin->portIndex(symbol));
}

void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
    (void)size;
    (void)type;
    auto* plugin = static_cast<TestInstance*>(data);
    plugin->controls.at(plugin->portIndex(symbol)) = *static_cast<const float*>(value);
}

// A session saved as text and opened again in a new instance sounds as the
// original did: the seed travels with the state.
TEST_F(PluginBehaviour, ASavedSessionSoundsTheSameWhenReopened) {
    auto original = played(effects.params[0], effects.notes[0], 200);
    LilvState* state = lilv_state_new_from_instance(world.plugin, original->instance, &world.map, nullptr,
                                                    nullptr, nullptr, nullptr, portValue, original.get(),
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_TRUE(state);
    char* text = lilv_state_to_string(world.world, &world.map, &world.unmap, state, "urn:test:session", nullptr);
    lilv_state_free(state);
    ASSERT_TRUE(text);
    EXPECT_NE(std::string(text).find(std::to_string(SEED)), std::string::npos) << text;

    auto reopened = std::make_unique<TestInstance>();
    ASSERT_TRUE(reopened->create(world));
    LilvState* loaded = lilv_state_new_from_string(world.world, &world.map, text);
    lilv_free(text);
    ASSERT_TRUE(loaded);
    lilv_state_restore(loaded, reopened->instance, setPortValue, reopened.get(), 0, nullptr);
    lilv_state_free(loaded);
    reopened->activate();
    reopened->play(200 * BLOCK, 512, effects.notes[0]);
    EXPECT_TRUE(sameFrames(*original, *reopened, 0, 200 * BLOCK));

    // Another seed is another sound (the voices' random phases).
    auto other = startInstance(world, SEED + 1, effects.params[0]);
    other->play(200 * BLOCK, 512, effects.notes[0]);
    EXPECT_FALSE(sameFrames(*original, *other, 0, 200 * BLOCK));
}

}  // namespace
