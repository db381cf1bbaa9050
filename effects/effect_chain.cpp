#include "effects/effect_chain.h"

#include "effects/effect_registry.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/finite_scan.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"

int32_t wantedEffectKind(float v) { return roundToInt(v * 10.0f); }

// Kinds without a registry row (8 and up, or negative) leave the slot empty.
static int32_t registeredKind(int32_t kind) {
    return kind > 0 && kind < EFFECT_KIND_COUNT ? kind : EFFECT_NONE;
}

// The registered kind the slot's parameter asks for.
static int32_t slotKind(const Instrument& instrument, uint32_t n) {
    return registeredKind(wantedEffectKind(instrument.params[EFFECT_KIND_0 + n]));
}

// A slot that runs away passes its input on unchanged and its instance
// starts afresh, so nothing infinite, NaN or runaway-loud reaches the next
// slot, the mix, or (through the slot's own feedback) later blocks. Output
// past the bound counts only when the slot made it much louder than it came
// in: an effect that merely passes loud input on is left alone.
static void runSlot(const SynthTables& tables, Instrument& instrument, uint32_t n, int32_t kind,
                    StereoBuffer buffer, uint32_t boundExponent) {
    const uint32_t bytes = BLOCK_FRAMES * sizeof(float);
    StereoBuffer input = instrument.slotInput();
    copyMemory(input.left, buffer.left, bytes);
    copyMemory(input.right, buffer.right, bytes);
    EFFECT_REGISTRY.process[kind](instrument.effectInstances[n], tables, instrument, buffer,
                                  BLOCK_FRAMES);
    if (blockWithinBound(buffer, boundExponent)) return;
    if (blockIsFinite(buffer) && !(blockPeak(buffer) > blockPeak(input) * RUNAWAY_EFFECT_GAIN)) {
        return;
    }
    copyMemory(buffer.left, input.left, bytes);
    copyMemory(buffer.right, input.right, bytes);
    EFFECT_REGISTRY.reset[kind](instrument.effectInstances[n]);
    instrument.nonFinite.recordEffect(instrument.blocksRendered, int32_t(n), kind);
}

void updateEffectSlots(Random& random, Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = slotKind(instrument, n);
        int32_t held = instrument.effectKinds[n];
        if (held != EFFECT_NONE && held != kind) {
            EFFECT_REGISTRY.destroy[held](instrument.effectInstances[n]);
            instrument.effectInstances[n] = nullptr;
            instrument.effectKinds[n] = EFFECT_NONE;
        }
        if (kind != EFFECT_NONE && !instrument.effectInstances[n]) {
            // A failed creation keeps the kind with a null instance and is
            // tried again next block.
            instrument.effectInstances[n] = EFFECT_REGISTRY.create[kind](random);
            instrument.effectKinds[n] = kind;
        }
    }
}

bool effectSlotsSettled(const Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = slotKind(instrument, n);
        int32_t held = instrument.effectKinds[n];
        if (held != EFFECT_NONE && held != kind) return false;
        if (kind != EFFECT_NONE && !instrument.effectInstances[n]) return false;
    }
    return true;
}

void runEffectChain(const SynthTables& tables, Instrument& instrument, StereoBuffer buffer) {
    const uint32_t boundExponent = runawayBoundExponent(instrument.outputScale);
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = registeredKind(instrument.effectKinds[n]);
        if (kind != EFFECT_NONE && instrument.effectInstances[n]) {
            runSlot(tables, instrument, n, kind, buffer, boundExponent);
        }
    }
}

void resetEffectSlots(Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = registeredKind(instrument.effectKinds[n]);
        if (kind != EFFECT_NONE && instrument.effectInstances[n]) {
            EFFECT_REGISTRY.reset[kind](instrument.effectInstances[n]);
        }
    }
}

void destroyEffectSlots(Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t held = registeredKind(instrument.effectKinds[n]);
        if (held != EFFECT_NONE) EFFECT_REGISTRY.destroy[held](instrument.effectInstances[n]);
        instrument.effectInstances[n] = nullptr;
        instrument.effectKinds[n] = EFFECT_NONE;
    }
}
