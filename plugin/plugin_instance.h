// One plugin instance: one instrument on an engine of its own (tables,
// random numbers and clock seed included), the ports, the block buffer that
// turns the engine's 512-frame blocks into the host's buffers, and the
// effect slots' hand-over with the worker.
#pragma once
#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "plugin/midi_input.h"
#include "plugin/port_layout.h"
#include "synth/synth.h"

struct PluginUrids {
    LV2_URID midiEvent;
    LV2_URID atomInt;
    LV2_URID seed;
};

// A slot's effect is being made or dropped by the worker.
const int32_t NO_REQUEST = -1;

struct PluginInstance {
    Synth synth;
    Instrument* instrument;  // slot 0 of the synth, the only one
    uint32_t seed;           // every read of the engine's clock gives this
    bool active;

    PluginUrids urids;
    LV2_Worker_Schedule* worker;  // null: effect kinds change only at activation

    const LV2_Atom_Sequence* midiIn;
    float* outLeft;
    float* outRight;
    float* latency;
    const float* paramPorts[PARAM_PORT_COUNT];
    uint8_t portParam[PARAM_PORT_COUNT];  // the parameter behind each port
    float lastPortValue[PARAM_PORT_COUNT];

    MidiInput midi;
    // The host's log (it may offer none).
    LV2_Log_Logger logger;

    // The block being played out, one block behind the input.
    alignas(16) float blockLeft[BLOCK_FRAMES];
    alignas(16) float blockRight[BLOCK_FRAMES];
    uint32_t blockPosition;  // frames of the block already played; 512: time for the next

    // The kind each effect slot has asked the worker for, or NO_REQUEST.
    int32_t requestedKind[EFFECT_SLOTS];

    // Tables from the seed and a fresh instrument (not on the audio thread).
    bool buildEngine();
    void releaseEngine();
    // The ports' bytes into the parameter block; the effect kinds only where
    // the slot holds that kind (the others wait for the worker).
    void readPorts();
    // Makes the effects the kind ports ask for, here and now (not on the audio thread).
    void createWantedEffects();
    // Hands slots whose kind port changed to the worker (audio thread).
    void requestChangedEffects(bool dropAll);
    void installEffect(uint32_t slot, int32_t kind, void* effect);
    void renderBlock();
    // Tells the host's log of voices that ran away since the last report:
    // through the worker, since the log may not be written from run().
    void reportRunaways();
    void run(uint32_t frames);
};
