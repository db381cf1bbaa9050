#include "synth/song_switch.h"

#include <new>
#include <thread>

#include "song/note_event.h"
#include "synth/instrument.h"
#include "synth/synth.h"
#include "voice/voice_batch.h"

bool SongSwitch::begin(const SongPrint& running, float masterVolume, const uint8_t* image, uint32_t bytes,
                       bool everything) {
    release();
    next = new (std::nothrow) Synth();
    if (!next) return false;
    for (EventList& list : next->eventLists) list.init(sizeof(NoteEvent));
    next->init();
    next->masterVolume = masterVolume;
    next->loadSong(image, bytes);
    // The prints copy the notes: a refusing heap ends the switch, not the program.
    try {
        settleOpeningEffects(*next, print);
    } catch (...) {
        release();
        return false;
    }
    // Each instrument reads its runaway bound through the mix's scale, as
    // the block renderer sets it.
    next->collectSlots();

    // A tempo change moves every note; an effect that could not be had
    // leaves the draws of the running song uncertain.
    const bool keepNone = everything || running.bpm != print.bpm || !running.settled || !print.settled;
    bool lent[MAX_INSTRUMENTS] = {};
    changedCount = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        keptFrom[k] = NOT_KEPT;
        const InstrumentPrint& wanted = print.instruments[k];
        if (!wanted.present) continue;
        // The same slot first, then any slot: an instrument that moved keeps running too.
        for (uint32_t n = 0; !keepNone && n <= MAX_INSTRUMENTS && keptFrom[k] == NOT_KEPT; ++n) {
            const uint32_t j = n == 0 ? k : n - 1;
            if (!lent[j] && running.instruments[j].present && wanted.rendersAs(running.instruments[j])) {
                keptFrom[k] = int32_t(j);
                lent[j] = true;
            }
        }
        if (keptFrom[k] == NOT_KEPT) changed[changedCount++] = k;
    }
    rendered = 0;
    renderedTime = 0.0f;
    replacedCount = 0;
    target.store(0, std::memory_order_relaxed);
    stage.store(SWITCH_PREPARING, std::memory_order_release);
    return true;
}

// The group's instruments from block `from` to block `to`, one block at a
// time exactly as the block renderer makes them (their effects are settled,
// so nothing draws from the generator).
static void renderGroup(Synth& synth, const uint32_t* slots, uint32_t count, uint64_t from, uint64_t to,
                        float time, VoiceBatch& batch, const std::atomic<bool>* abandon) {
    for (uint64_t b = from; b < to; ++b) {
        if (abandon && abandon->load(std::memory_order_relaxed)) return;
        const float end = synth.nextBlockStart(time);
        synth.renderRunBlock(slots, count, time, end, batch, synth.slotBuffers, nullptr);
        time = end;
    }
}

bool SongSwitch::renderTo(uint64_t blocks, uint32_t threads, const std::atomic<bool>* abandon) {
    if (!next) return false;
    if (blocks <= rendered) return true;
    if (threads > changedCount) threads = changedCount;
    if (threads == 0) threads = 1;
    if (batches.capacity() < MAX_INSTRUMENTS) {
        try {
            batches.reserve(MAX_INSTRUMENTS);
        } catch (...) {
            return false;
        }
    }
    while (batches.size() < threads) {
        VoiceBatch* batch = new (std::nothrow) VoiceBatch();
        if (!batch) {
            threads = uint32_t(batches.size());
            break;
        }
        batches.push_back(batch);
    }
    if (threads == 0) return false;
    // Slots go round the threads in turn; each renders its own block by block.
    uint32_t groups[MAX_INSTRUMENTS][MAX_INSTRUMENTS];
    uint32_t sizes[MAX_INSTRUMENTS] = {};
    for (uint32_t n = 0; n < changedCount; ++n) {
        const uint32_t t = n % threads;
        groups[t][sizes[t]++] = changed[n];
    }
    std::thread helpers[MAX_INSTRUMENTS];
    for (uint32_t t = 1; t < threads; ++t) {
        try {
            helpers[t] = std::thread(renderGroup, std::ref(*next), groups[t], sizes[t], rendered, blocks, renderedTime,
                                 std::ref(*batches[t]), abandon);
        } catch (...) {
            // No thread: this one renders the group itself.
            renderGroup(*next, groups[t], sizes[t], rendered, blocks, renderedTime, *batches[t], abandon);
        }
    }
    if (sizes[0]) renderGroup(*next, groups[0], sizes[0], rendered, blocks, renderedTime, *batches[0], abandon);
    for (std::thread& helper : helpers) {
        if (helper.joinable()) helper.join();
    }
    if (abandon && abandon->load(std::memory_order_relaxed)) return false;
    for (uint64_t b = rendered; b < blocks; ++b) renderedTime = next->nextBlockStart(renderedTime);
    rendered = blocks;
    return true;
}

void SongSwitch::offerAt(uint64_t at) {
    target.store(at, std::memory_order_relaxed);
    stage.store(SWITCH_READY, std::memory_order_release);
}

bool SongSwitch::withdraw() {
    uint32_t expected = SWITCH_READY;
    if (stage.compare_exchange_strong(expected, SWITCH_PREPARING, std::memory_order_acq_rel)) return true;
    // A switch being made is waited for: it takes a few microseconds.
    while (expected == SWITCH_TAKING) {
        std::this_thread::yield();
        expected = stage.load(std::memory_order_acquire);
    }
    if (expected == SWITCH_MISSED) stage.store(SWITCH_PREPARING, std::memory_order_release);
    return expected != SWITCH_TAKEN;
}

bool SongSwitch::takeOver(Synth& running, uint64_t block) {
    if (stage.load(std::memory_order_acquire) != SWITCH_READY) return false;
    const uint64_t at = target.load(std::memory_order_relaxed);
    if (block < at) return false;
    // Claimed first, so that the owner cannot withdraw it halfway.
    uint32_t expected = SWITCH_READY;
    if (!stage.compare_exchange_strong(expected, block > at ? SWITCH_MISSED : SWITCH_TAKING,
                                       std::memory_order_acq_rel) ||
        block > at)
        return false;
    Instrument* old[MAX_INSTRUMENTS];
    bool lent[MAX_INSTRUMENTS] = {};
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) old[k] = running.instruments[k];
    replacedCount = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        Instrument* own = next->instruments[k];
        if (keptFrom[k] != NOT_KEPT) {
            running.instruments[k] = old[keptFrom[k]];
            lent[keptFrom[k]] = true;
            if (own) replaced[replacedCount++] = own;
        } else {
            running.instruments[k] = own;
        }
        next->instruments[k] = nullptr;
    }
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        if (!lent[k] && old[k]) replaced[replacedCount++] = old[k];
    }
    // The lists change hands whole: the old ones are freed with `next`.
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        const EventList held = running.eventLists[k];
        running.eventLists[k] = next->eventLists[k];
        next->eventLists[k] = held;
    }
    running.instrumentCount = next->instrumentCount;
    running.bpm = next->bpm;
    running.random = next->random;
    running.songTime = renderedTime;
    stage.store(SWITCH_TAKEN, std::memory_order_release);
    return true;
}

bool SongSwitch::wasChanged(uint32_t slot) const {
    for (uint32_t n = 0; n < changedCount; ++n) {
        if (changed[n] == slot) return true;
    }
    return false;
}

void SongSwitch::release() {
    for (uint32_t n = 0; n < replacedCount; ++n) freeInstrument(replaced[n]);
    replacedCount = 0;
    if (next) {
        next->clearInstruments();
        for (EventList& list : next->eventLists) list.release();
        delete next;
        next = nullptr;
    }
    for (VoiceBatch* batch : batches) delete batch;
    batches.clear();
    changedCount = 0;
    rendered = 0;
    renderedTime = 0.0f;
}
