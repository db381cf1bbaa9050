// The plugin's entry: the descriptor the host finds by its URI and the
// instance's life: instantiate, ports, activate, run, deactivate, cleanup.
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "platform/tick.h"
#include "plugin/effect_worker.h"
#include "plugin/midi_input.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_state.h"
#include "plugin/port_layout.h"
#include "synth/instrument.h"

// Reads the host features, then refuses to start without a URID map or at any rate other than
// PLUGIN_SAMPLE_RATE. Otherwise it builds the engine. A missing worker is allowed: effect kinds
// then change only at activation.
static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                              const LV2_Feature* const* features) {
    (void)descriptor;
    (void)bundlePath;
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Worker_Schedule* worker = nullptr;
    // The feature list ends at a null entry; a null list is also accepted.
    for (uint32_t i = 0; features && features[i]; ++i) {
        const char* uri = features[i]->URI;
        if (!std::strcmp(uri, LV2_URID__map)) map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (!std::strcmp(uri, LV2_LOG__log)) log = static_cast<LV2_Log_Log*>(features[i]->data);
        if (!std::strcmp(uri, LV2_WORKER__schedule)) worker = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    }
    LV2_Log_Logger logger;
    // The logger is set up before the map check so that the refusals below can still be reported.
    // The LV2 logger utility writes to standard error when the host gives no log.
    lv2_log_logger_init(&logger, map, log);
    if (!map) {
        lv2_log_error(&logger, "Quillmoor: the host offers no URID map; the plugin cannot start\n");
        return nullptr;
    }
    // Exact comparison: a host at 48000 Hz gets a null handle, which reports failed instantiation.
    if (rate != PLUGIN_SAMPLE_RATE) {
        lv2_log_error(&logger,
                      "Quillmoor plays at 44100 Hz only and the host runs at %.0f Hz: "
                      "set the session to 44100 Hz to use it\n",
                      rate);
        return nullptr;
    }

    // With nothrow, failure comes back as null rather than throwing across the C interface.
    auto* plugin = new (std::nothrow) PluginInstance();
    if (!plugin) return nullptr;
    plugin->worker = worker;
    plugin->logger = logger;
    // Mapped once here, so that run() and state save and restore compare event and property types
    // by number.
    plugin->urids.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    plugin->urids.atomInt = map->map(map->handle, LV2_ATOM__Int);
    plugin->urids.seed = map->map(map->handle, SEED_URI);
    // A new instance draws a seed from the clock; a restored session brings its own.
    plugin->seed = tickCount();
    // A table from port to parameter index, skipping reserved parameters, so readPorts does not
    // recount on every cycle.
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) plugin->portParam[n] = uint8_t(paramOfPort(n));
    if (!plugin->buildEngine()) {
        lv2_log_error(&logger, "Quillmoor: out of memory for the instrument\n");
        // Frees anything the synth still holds before the instance itself goes.
        plugin->releaseEngine();
        delete plugin;
        return nullptr;
    }
    return plugin;
}

static void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto* plugin = static_cast<PluginInstance*>(handle);
    // Any port at or above PORT_COUNT is ignored. A parameter port lands at its index minus
    // PORT_FIRST_PARAM. A null pointer is stored as given, and readPorts skips it.
    if (port == PORT_MIDI_IN) {
        plugin->midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == PORT_OUT_LEFT) {
        plugin->outLeft = static_cast<float*>(data);
    } else if (port == PORT_OUT_RIGHT) {
        plugin->outRight = static_cast<float*>(data);
    } else if (port == PORT_LATENCY) {
        plugin->latency = static_cast<float*>(data);
    } else if (port < PORT_COUNT) {
        plugin->paramPorts[port - PORT_FIRST_PARAM] = static_cast<const float*>(data);
    }
}

// The kinds the ports ask for are made here, so that a session that starts
// with its sound set is exact from the first block.
static void activate(LV2_Handle handle) {
    // The pin makes the engine's clock read the instance seed while effects are made here.
    auto* plugin = static_cast<PluginInstance*>(handle);
    ThreadTickPin pin(plugin->seed);
    // The ports are read first so that createWantedEffects sees the kinds the host has set.
    plugin->readPorts();
    plugin->createWantedEffects();
    // Voices and pedal state from before a deactivation must not carry into the new run.
    if (plugin->instrument) silenceAllVoices(*plugin->instrument);
    plugin->midi.reset();
    // A new start: the output's one block of lead is silence again.
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) plugin->blockLeft[i] = plugin->blockRight[i] = 0.0f;
    plugin->blockPosition = 0;
    // restore checks this flag to decide whether to create effects now or leave it to activate.
    plugin->active = true;
}

static void run(LV2_Handle handle, uint32_t frames) { static_cast<PluginInstance*>(handle)->run(frames); }

// Only the flag changes: instrument and effects stay until the next activate or cleanup.
static void deactivate(LV2_Handle handle) { static_cast<PluginInstance*>(handle)->active = false; }

static void cleanup(LV2_Handle handle) {
    auto* plugin = static_cast<PluginInstance*>(handle);
    plugin->releaseEngine();
    delete plugin;
}

// The state interface carries the seed; the worker interface makes and destroys effects for run().
static const void* extensionData(const char* uri) {
    if (!std::strcmp(uri, LV2_STATE__interface)) return &SEED_STATE;
    if (!std::strcmp(uri, LV2_WORKER__interface)) return &EFFECT_WORKER;
    return nullptr;
}

static const LV2_Descriptor DESCRIPTOR = {PLUGIN_URI, instantiate, connectPort, activate,
                                          run,        deactivate,  cleanup,     extensionData};

// Hosts ask for increasing indices until they get null; index 0 is the only plugin.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &DESCRIPTOR : nullptr;
}
