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

// The levels a slot is judged against, in the units of the instrument's block.
struct SlotBounds {
    uint32_t boundExponent;  // the runaway bound
    float fullScale;         // where the 16-bit output clips
};

// One slot on the block. A loop that cannot fade is reset the moment its
// output would clip, and its input passes on instead; any other slot is only
// watched: output past the bound makes it a suspect, weighed by how much it
// grew its input, and output that is not finite stops the chain.
static void runSlot(const SynthTables& tables, Instrument& instrument, uint32_t n, int32_t kind,
                    StereoBuffer buffer, const SlotBounds& bounds, ChainVerdict& verdict) {
    const uint32_t bytes = BLOCK_FRAMES * sizeof(float);
    StereoBuffer input = instrument.slotInput();
    copyMemory(input.left, buffer.left, bytes);
    copyMemory(input.right, buffer.right, bytes);
    EFFECT_KINDS[kind].process(instrument.effectInstances[n], tables, instrument.params, buffer,
                                  BLOCK_FRAMES);
    const bool withinBound = blockWithinBound(buffer, bounds.boundExponent);
    if (!withinBound && !blockIsFinite(buffer)) {
        verdict.nonFinite = true;
        verdict.blamedSlot = int32_t(n);
        verdict.blamedKind = kind;
        return;
    }
    EffectCannotFade cannotFade = EFFECT_KINDS[kind].cannotFade;
    if (cannotFade && cannotFade(instrument.params) && blockPeak(buffer) > bounds.fullScale) {
        copyMemory(buffer.left, input.left, bytes);
        copyMemory(buffer.right, input.right, bytes);
        EFFECT_KINDS[kind].reset(instrument.effectInstances[n]);
        instrument.nonFinite.recordEffect(instrument.blocksRendered, int32_t(n), kind);
        return;  // the input passes on, as over or under the bound as it came
    }
    verdict.overBound = !withinBound;
    if (withinBound) return;
    const float gain = blockPeak(buffer) / blockPeak(input);  // infinite from silence
    if (verdict.blamedSlot < 0 || gain > verdict.blamedGain) {
        verdict.blamedSlot = int32_t(n);
        verdict.blamedKind = kind;
        verdict.blamedGain = gain;
    }
}

void updateEffectSlots(Random& random, Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = slotKind(instrument, n);
        int32_t held = instrument.effectKinds[n];
        if (held != EFFECT_NONE && held != kind) {
            destroyEffect(instrument.effectInstances[n]);
            instrument.effectInstances[n] = nullptr;
            instrument.effectKinds[n] = EFFECT_NONE;
        }
        if (kind != EFFECT_NONE && !instrument.effectInstances[n]) {
            // A failed creation keeps the kind with a null instance and is
            // tried again next block.
            instrument.effectInstances[n] =
                EFFECT_KINDS[kind].create(random, EffectReach{instrument.params, EFFECT_REACH_FLOOR});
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

ChainVerdict runEffectChain(const SynthTables& tables, Instrument& instrument, StereoBuffer buffer,
                            bool inputOverBound) {
    ChainVerdict verdict = {false, inputOverBound, -1, EFFECT_NONE, 0.0f};
    const bool contain = runawayContainment();
    SlotBounds bounds;
    bounds.boundExponent = runawayBoundExponent(instrument.outputScale);
    bounds.fullScale = RUNAWAY_FULL_SCALE / instrument.outputScale;  // infinite at scale 0
    for (uint32_t n = 0; n < EFFECT_SLOTS && !verdict.nonFinite; ++n) {
        int32_t kind = registeredKind(instrument.effectKinds[n]);
        if (kind == EFFECT_NONE || !instrument.effectInstances[n]) continue;
        if (contain) {
            runSlot(tables, instrument, n, kind, buffer, bounds, verdict);
        } else {
            EFFECT_KINDS[kind].process(instrument.effectInstances[n], tables, instrument.params,
                                          buffer, BLOCK_FRAMES);
        }
    }
    return verdict;
}

void resetEffectSlots(Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t kind = registeredKind(instrument.effectKinds[n]);
        if (kind != EFFECT_NONE && instrument.effectInstances[n]) {
            EFFECT_KINDS[kind].reset(instrument.effectInstances[n]);
        }
    }
}

void destroyEffectSlots(Instrument& instrument) {
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        int32_t held = registeredKind(instrument.effectKinds[n]);
        if (held != EFFECT_NONE) destroyEffect(instrument.effectInstances[n]);
        instrument.effectInstances[n] = nullptr;
        instrument.effectKinds[n] = EFFECT_NONE;
    }
}
