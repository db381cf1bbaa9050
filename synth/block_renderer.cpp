// The synth's blocks (renderBlock, renderBlocks): each block dispatches the note
// events of one block's time window, renders every instrument, mixes them,
// scales by the master volume and converts to 16-bit stereo.
#include "song/note_event.h"
#include "synth/event_window.h"
#include "support/cycle_clock.h"
#include "support/memory.h"
#include "synth/instrument.h"
#include "synth/kernel_table.h"
#include "synth/mixing.h"
#include "synth/synth.h"
#include "synth/synth_workers.h"

void Synth::play() {
    songTime = 0.0f;
    playing.store(true, std::memory_order_release);
}

void Synth::stop() { playing.store(false, std::memory_order_release); }

// A run's voices share the batch, so its shared stages are weighed out to
// the instruments by the voices each brought.
static void shareStageCost(Instrument* const* instruments, const uint32_t* slots, uint32_t count,
                           uint64_t cost, uint64_t* costs) {
    uint32_t voices = 0;
    for (uint32_t n = 0; n < count; ++n) voices += instruments[slots[n]]->blockVoices.count;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t own = voices ? instruments[slots[n]]->blockVoices.count : 1;
        costs[slots[n]] += cost * own / (voices ? voices : count);
    }
}

void Synth::renderSlotRun(const uint32_t* slots, uint32_t count, VoiceBatch& batch,
                          float (*blocks)[2 * BLOCK_FRAMES], uint64_t* costs) {
    batch.clear(kernels());
    uint64_t mark = costs ? cycleCount() : 0;
    // Each instrument's own steps are charged to it as they end.
    auto charge = [&](uint32_t slot) {
        if (!costs) return;
        const uint64_t now = cycleCount();
        costs[slot] += now - mark;
        mark = now;
    };
    auto chargeShared = [&]() {
        if (!costs) return;
        const uint64_t now = cycleCount();
        shareStageCost(instruments, slots, count, now - mark, costs);
        mark = now;
    };
    for (uint32_t n = 0; n < count; ++n) {
        instruments[slots[n]]->startBlock(tables, batch);
        charge(slots[n]);
    }
    batch.runNoiseBands();
    chargeShared();
    for (uint32_t n = 0; n < count; ++n) {
        instruments[slots[n]]->playBlock(tables, batch);
        charge(slots[n]);
    }
    batch.runVoiceStages();
    chargeShared();
    for (uint32_t n = 0; n < count; ++n) {
        float* block = blocks[slots[n]];
        zeroMemory(block, sizeof blocks[slots[n]]);
        instruments[slots[n]]->finishBlock(tables, {block, block + BLOCK_FRAMES});
        charge(slots[n]);
    }
}

void Synth::renderRunBlock(const uint32_t* slots, uint32_t count, float start, float end, VoiceBatch& batch,
                           float (*blocks)[2 * BLOCK_FRAMES], uint64_t* costs) {
    const KernelTable& k = kernels();
    for (uint32_t n = 0; n < count; ++n) dispatchEvents(slots[n], start, end, k);
    renderSlotRun(slots, count, batch, blocks, costs);
}

void Synth::dispatchEvents(uint32_t slot, float windowStart, float windowEnd, const KernelTable& kernels) {
    // Only the song's own lists are read.
    if (slot >= instrumentCount) return;
    const EventList& list = eventLists[slot];
    Instrument* instrument = instruments[slot];
    const NoteEvent* events = list.at<NoteEvent>(0);
    for (uint32_t j = kernels.nextInWindow(events, 0, list.count, windowStart, windowEnd); j < list.count;
         j = kernels.nextInWindow(events, j + 1, list.count, windowStart, windowEnd)) {
        const NoteEvent& event = events[j];
        if (event.note == 0 || !instrument) continue;
        if (event.velocity == 0) {
            instrument->noteOff(event.note);
        } else {
            instrument->noteOn(event.note, event.velocity);
        }
    }
}

void Synth::mixSlotBlocks(float (*blocks)[2 * BLOCK_FRAMES], const uint32_t* slots, uint32_t count) {
    // The mix adds the slots in slot order, however they were rendered.
    zeroMemory(mixBuffer, sizeof mixBuffer);
    const uint32_t muted = mutedSlots.load(std::memory_order_relaxed);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t k = slots[n];
        const StereoBuffer block = {blocks[k], blocks[k] + BLOCK_FRAMES};
        if (instrumentTap) instrumentTap(instrumentTapContext, k, block);
        if (muted >> k & 1u) continue;
        // Unity on the curve is 0.5; 1.0 enters each instrument at eleven times its level.
        mixAdd(mix(), block, BLOCK_FRAMES, MIX_INSTRUMENT_VOLUME);
    }
    convertToPcm16(mix(), pcmBlock, pcmScale());
}

uint32_t Synth::collectSlots() {
    // Each instrument reads its runaway bound through the scale of the mix.
    const float outputScale = gainFromParam(MIX_INSTRUMENT_VOLUME) * pcmScale();
    uint32_t slotCount = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        if (!instruments[k]) continue;
        instruments[k]->outputScale = outputScale;
        renderSlots[slotCount++] = k;
    }
    return slotCount;
}

void Synth::renderBlock(int16_t** out) {
    if (!playing.load(std::memory_order_acquire)) return;
    const float windowEnd = nextBlockStart(songTime);

    // Every list is scanned in full: no read position survives a block, so
    // an event is dispatched exactly in the block whose window holds it.
    const KernelTable& k = kernels();
    for (uint32_t i = 0; i < instrumentCount; ++i) dispatchEvents(i, songTime, windowEnd, k);

    // Effect creation draws from the generator: always in slot order.
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        if (instruments[k]) instruments[k]->updateEffects(random);
    }

    const uint32_t slotCount = collectSlots();
    if (workers && slotCount > 1) {
        renderSlotsTogether(workers, renderSlots, slotCount, slotBuffers);
    } else {
        renderSlotRun(renderSlots, slotCount, renderBatch, slotBuffers, nullptr);
    }
    mixSlotBlocks(slotBuffers, renderSlots, slotCount);
    *out = pcmBlock;
    advanceClock();
}

// Once every instrument's effect slots are settled nothing in a block draws
// from the shared generator, and each instrument's blocks depend only on its
// own notes: the workers can then render a stretch of blocks ahead of the
// mix. Until then (the first block creates the effects) blocks go one by one.
uint64_t Synth::renderBlocks(uint64_t count, BlockSink sink, void* context) {
    uint64_t done = 0;
    while (done < count && playing.load(std::memory_order_acquire)) {
        const uint32_t slotCount = collectSlots();
        bool settled = workers && slotCount > 1;
        for (uint32_t n = 0; settled && n < slotCount; ++n) {
            settled = instruments[renderSlots[n]]->effectsSettled();
        }
        if (settled) {
            const uint64_t left = count - done;
            const uint32_t blocks = uint32_t(left < AHEAD_BLOCKS ? left : AHEAD_BLOCKS);
            if (startAhead(workers, renderSlots, slotCount, blocks)) {
                uint32_t handed = 0;
                bool going = true;
                while (going && handed < blocks) {
                    mixSlotBlocks(awaitAheadBlock(workers, handed), renderSlots, slotCount);
                    advanceClock();
                    handed += 1;
                    going = sink(context, pcmBlock, mix()) && playing.load(std::memory_order_acquire);
                }
                finishAhead(workers);
                done += handed;
                if (!going) break;  // the sink stopped, or play was stopped
                continue;
            }
        }
        int16_t* pcm = nullptr;
        renderBlock(&pcm);
        done += 1;
        if (!sink(context, pcmBlock, mix())) break;
    }
    return done;
}
