#include "plugin/plugin_instance.h"

#include "effects/effect_chain.h"
#include "effects/effect_registry.h"
#include "platform/tick.h"
#include "plugin/effect_worker.h"
#include "plugin/float_mode_guard.h"
#include "support/memory.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/finite_scan.h"
#include "synth/non_finite_log.h"
#include "synth/synth.h"

#include <cmath>

#include <lv2/atom/util.h>

// A float sample times 32768 is the 16-bit sample the player would write.
static const float PCM_TO_FLOAT = 1.0f / 32768.0f;

static float paramValue(uint8_t byte) { return float(byte) * 0.01f; }

// The kind a slot's parameter asks for, 0 where the registry has none.
static int32_t slotKind(float v) {
    int32_t kind = wantedEffectKind(v);
    return kind > EFFECT_NONE && kind < EFFECT_KIND_COUNT ? kind : EFFECT_NONE;
}

bool PluginInstance::buildEngine() {
    ThreadTickPin pin(seed);
    releaseEngine();
    synth.init();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    Instrument* created = allocateInstrument();
    if (!created) return false;
    bool complete = true;
    for (Voice& voice : created->voices) complete = voice.allocateBlocks() && complete;
    if (!complete) {
        freeInstrument(created);
        return false;
    }
    created->reset();
    synth.instruments[0] = created;
    instrument = created;
    midi.reset();
    for (int32_t& kind : requestedKind) kind = NO_REQUEST;
    zeroMemory(blockLeft, sizeof blockLeft);
    zeroMemory(blockRight, sizeof blockRight);
    blockPosition = 0;
    return true;
}

void PluginInstance::releaseEngine() {
    if (synth.instruments[0]) freeInstrument(synth.instruments[0]);
    instrument = nullptr;
}

// The kind the slot's port asks for, as the chain would read it.
static int32_t wantedKindOf(const PluginInstance& plugin, uint32_t slot) {
    uint32_t port = uint32_t(portOfParam(EFFECT_KIND_0 + slot)) - PORT_FIRST_PARAM;
    return slotKind(paramValue(portByte(plugin.lastPortValue[port])));
}

void PluginInstance::readPorts() {
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        if (paramPorts[n]) lastPortValue[n] = *paramPorts[n];
    }
    if (!instrument) return;
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        instrument->params[portParam[n]] = paramValue(portByte(lastPortValue[n]));
    }
}

// The engine's own slot update, in slot order as the renderer does it, so
// that a chorus draws the numbers it draws in a render.
void PluginInstance::createWantedEffects() {
    if (!instrument) return;
    updateEffectSlots(synth.random, *instrument);
    for (int32_t& kind : requestedKind) kind = NO_REQUEST;
}

void PluginInstance::requestChangedEffects(bool dropAll) {
    if (!instrument || !worker) return;
    for (uint32_t slot = 0; slot < EFFECT_SLOTS; ++slot) {
        // A kind whose creation failed holds nothing.
        if (!instrument->effectInstances[slot]) instrument->effectKinds[slot] = EFFECT_NONE;
        int32_t wanted = wantedKindOf(*this, slot);
        int32_t held = instrument->effectKinds[slot];
        bool replace = held != wanted || (dropAll && held != EFFECT_NONE);
        if (!replace) continue;
        if (held == EFFECT_NONE && requestedKind[slot] == wanted) continue;  // on its way

        // Out of the chain before the worker sees it: a host may answer at once.
        EffectWork job = {slot, wanted, instrument->effectInstances[slot], held};
        instrument->effectInstances[slot] = nullptr;
        instrument->effectKinds[slot] = EFFECT_NONE;
        int32_t previousRequest = requestedKind[slot];
        requestedKind[slot] = wanted;
        if (!scheduleEffectWork(*this, job)) {
            // The queue is full: keep the slot as it was and ask again next cycle.
            instrument->effectInstances[slot] = job.retired;
            instrument->effectKinds[slot] = held;
            requestedKind[slot] = previousRequest;
        }
    }
}

void PluginInstance::installEffect(uint32_t slot, int32_t kind, void* effect) {
    if (slot >= EFFECT_SLOTS || !instrument) return;
    bool slotEmpty = !instrument->effectInstances[slot] && instrument->effectKinds[slot] == EFFECT_NONE;
    if (!effect) {
        if (requestedKind[slot] == kind) requestedKind[slot] = NO_REQUEST;  // asked again next cycle
        return;
    }
    if (kind == wantedKindOf(*this, slot) && slotEmpty) {
        instrument->effectInstances[slot] = effect;
        instrument->effectKinds[slot] = kind;
        requestedKind[slot] = NO_REQUEST;
        return;
    }
    // Wanted no longer: back to the worker to be destroyed. Should its queue
    // be full, an empty slot takes it for now; the next cycle sees the
    // wrong kind and replaces it.
    if (scheduleEffectWork(*this, {slot, EFFECT_NONE, effect, kind})) return;
    if (slotEmpty) {
        instrument->effectInstances[slot] = effect;
        instrument->effectKinds[slot] = kind;
        if (requestedKind[slot] == kind) requestedKind[slot] = NO_REQUEST;
    } else {
        destroyEffect(effect);  // cannot be handed anywhere else
    }
}

void PluginInstance::renderBlock() {
    // Slot 0's block is the instrument's, as in a song of one instrument.
    zeroMemory(synth.slotBuffers[0], sizeof synth.slotBuffers[0]);
    instrument->outputScale = gainFromParam(MIX_INSTRUMENT_VOLUME) * synth.pcmScale();
    instrument->render(synth.tables, synth.slotBlock(0), synth.renderBatch);
    // The instrument's contribution to the player's mix at the player's scale.
    zeroMemory(synth.mixBuffer, sizeof synth.mixBuffer);
    mixAdd(synth.mix(), synth.slotBlock(0), BLOCK_FRAMES, MIX_INSTRUMENT_VOLUME);
    const float scale = synth.pcmScale();
    StereoBuffer mix = synth.mix();
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        blockLeft[i] = (mix.left[i] * scale) * PCM_TO_FLOAT;
        blockRight[i] = (mix.right[i] * scale) * PCM_TO_FLOAT;
    }
    // The containment keeps every stage finite, but a huge finite mix can
    // still overflow in the scaling: nothing infinite or NaN reaches the host.
    if (!blockIsFinite({blockLeft, blockRight})) {
        for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
            if (!std::isfinite(blockLeft[i])) blockLeft[i] = 0.0f;
            if (!std::isfinite(blockRight[i])) blockRight[i] = 0.0f;
        }
    }
    reportRunaways();
}

// Each block that dropped anything is told once, with its own cause: the log
// starts afresh once its contents are on their way.
void PluginInstance::reportRunaways() {
    NonFiniteLog& log = instrument->nonFinite;
    if (log.drops == 0) return;
    if (worker) {
        RunawayReport report = {RUNAWAY_REPORT_TAG, log, {}};
        copyMemory(report.params, instrument->params, sizeof report.params);
        // Should the queue be full, the next block tries again.
        if (!scheduleRunawayReport(*this, report)) return;
    } else {
        // A trace may be written from the audio thread.
        lv2_log_trace(&logger, "Quillmoor: the sound ran away and was dropped\n");
    }
    log = NonFiniteLog{};
}

static void handleEvent(PluginInstance& plugin, const LV2_Atom_Event* event) {
    if (event->body.type != plugin.urids.midiEvent) return;
    const uint8_t* message = reinterpret_cast<const uint8_t*>(event + 1);
    if (plugin.midi.handle(*plugin.instrument, message, event->body.size) == MIDI_SILENCE_EFFECTS) {
        // Every slot back to the state its creation left it in, in place:
        // no tail and no burst taken in survives, and nothing is allocated.
        resetEffectSlots(*plugin.instrument);
    }
}

void PluginInstance::run(uint32_t frames) {
    ThreadTickPin pin(seed);
    FloatModeGuard floatMode;
    if (latency) *latency = float(PLUGIN_LATENCY_FRAMES);
    readPorts();
    requestChangedEffects(false);
    if (!outLeft || !outRight) return;
    if (!instrument) {
        zeroMemory(outLeft, frames * sizeof(float));
        zeroMemory(outRight, frames * sizeof(float));
        return;
    }

    const LV2_Atom_Event* event = nullptr;
    const LV2_Atom_Sequence_Body* body = midiIn ? &midiIn->body : nullptr;
    if (body) event = lv2_atom_sequence_begin(body);
    auto more = [&]() { return event && !lv2_atom_sequence_is_end(body, midiIn->atom.size, event); };

    uint32_t position = 0;
    while (position < frames) {
        if (blockPosition == BLOCK_FRAMES) {
            renderBlock();
            blockPosition = 0;
        }
        uint32_t span = frames - position;
        if (span > BLOCK_FRAMES - blockPosition) span = BLOCK_FRAMES - blockPosition;
        uint32_t end = position + span;
        // Events change the engine now and are heard from the next block on,
        // exactly as the song's events at the start of the block that holds them.
        for (; more() && event->time.frames < int64_t(end); event = lv2_atom_sequence_next(event)) {
            handleEvent(*this, event);
        }
        copyMemory(outLeft + position, blockLeft + blockPosition, span * sizeof(float));
        copyMemory(outRight + position, blockRight + blockPosition, span * sizeof(float));
        position = end;
        blockPosition += span;
    }
    for (; more(); event = lv2_atom_sequence_next(event)) handleEvent(*this, event);
}
