// The synth's one entry point for audio: each call dispatches the note
// events of one block's time window, renders every instrument, mixes them,
// scales by the master volume and converts to 16-bit stereo.
#include "song/note_event.h"
#include "synth/event_window.h"
#include "support/memory.h"
#include "support/simd_path.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/synth.h"
#include "synth/synth_workers.h"

void Synth::play() {
    songTime = 0.0f;
    playing.store(true, std::memory_order_release);
}

void Synth::stop() { playing.store(false, std::memory_order_release); }

void Synth::renderSlotRun(const uint32_t* slots, uint32_t count, VoiceBatch& batch) {
    batch.clear(simdPath());
    for (uint32_t n = 0; n < count; ++n) instruments[slots[n]]->startBlock(tables, batch);
    batch.runNoiseBands();
    for (uint32_t n = 0; n < count; ++n) instruments[slots[n]]->playBlock(tables, batch);
    batch.runVoiceStages();
    for (uint32_t n = 0; n < count; ++n) {
        zeroMemory(slotBuffers[slots[n]], sizeof slotBuffers[slots[n]]);
        instruments[slots[n]]->finishBlock(tables, slotBlock(slots[n]));
    }
}

void Synth::renderBlock(int16_t** out) {
    if (!playing.load(std::memory_order_acquire)) return;
    const float blockDuration = 512.0f / float(tables.sampleRate);
    const float windowEnd = songTime + blockDuration;

    // Every list is scanned in full: no read position survives a block, so
    // an event is dispatched exactly in the block whose window holds it.
    const SimdPath path = simdPath();
    for (uint32_t i = 0; i < instrumentCount; ++i) {
        const EventList& list = eventLists[i];
        Instrument* instrument = instruments[i];
        const NoteEvent* events = list.at<NoteEvent>(0);
        for (uint32_t j = nextInWindow(events, 0, list.count, songTime, windowEnd, path); j < list.count;
             j = nextInWindow(events, j + 1, list.count, songTime, windowEnd, path)) {
            const NoteEvent& event = events[j];
            if (event.note == 0 || !instrument) continue;
            if (event.velocity == 0) {
                instrument->noteOff(event.note);
            } else {
                instrument->noteOn(event.note, event.velocity);
            }
        }
    }

    // Effect creation draws from the generator: always in slot order.
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        if (instruments[k]) instruments[k]->updateEffects(random);
    }

    uint32_t slotCount = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        if (instruments[k]) renderSlots[slotCount++] = k;
    }
    if (workers && slotCount > 1) {
        renderSlotsTogether(workers, renderSlots, slotCount);
    } else {
        renderSlotRun(renderSlots, slotCount, renderBatch);
    }

    // The mix adds the slots in slot order, however they were rendered.
    zeroMemory(mixBuffer, sizeof mixBuffer);
    for (uint32_t n = 0; n < slotCount; ++n) {
        uint32_t k = renderSlots[n];
        if (instrumentTap) instrumentTap(instrumentTapContext, k, slotBlock(k));
        // Unity on the curve is 0.5; 1.0 enters each instrument at eleven times its level.
        mixAdd(mix(), slotBlock(k), BLOCK_FRAMES, 1.0f);
    }
    convertToPcm16(mix(), pcmBlock, masterVolume * 5000.0f);
    *out = pcmBlock;
    songTime = windowEnd;
}
