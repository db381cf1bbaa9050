#include "synth/synth_workers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "synth/synth.h"
#include "voice/voice_batch.h"

// How often an idle worker looks for the next block before it sleeps: the
// render tool hands out blocks back to back, the wake-up costs more.
static const uint32_t IDLE_LOOKS = 2000;
// What a slot is thought to cost before its first block: only the ratios matter.
static const double SLOT_COST_GUESS = 1e-5;

struct SynthWorkers {
    Synth* synth;
    std::thread threads[MAX_INSTRUMENTS];
    VoiceBatch batches[MAX_INSTRUMENTS];
    uint32_t threadCount;
    // The block's slots, set before its generation is published.
    const uint32_t* slots;
    std::atomic<uint32_t> slotCount;
    // The block's runs: run r is slots[runStarts[r]] up to slots[runStarts[r + 1]].
    uint32_t runStarts[MAX_INSTRUMENTS + 1];
    uint32_t runCount;
    // Each run's rendering time in the last block, and what each slot is
    // thought to cost, learnt from those times.
    double runSeconds[MAX_INSTRUMENTS];
    double slotCosts[MAX_INSTRUMENTS];
    // Generation in the upper half, the next unclaimed index in the lower:
    // a claim succeeds only for the block it was made in.
    std::atomic<uint64_t> claim;
    std::atomic<uint32_t> generation;
    std::atomic<uint32_t> done;
    std::atomic<uint32_t> sleepers;
    std::atomic<bool> quit;
    std::mutex mutex;
    std::condition_variable wake;
};

// The next run of the block, if one is left.
static bool claimRun(SynthWorkers* w, uint32_t generation, uint32_t* run) {
    uint64_t seen = w->claim.load(std::memory_order_acquire);
    while (uint32_t(seen >> 32) == generation && uint32_t(seen) < w->runCount) {
        if (w->claim.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) {
            *run = uint32_t(seen);
            return true;
        }
    }
    return false;
}

static void renderClaimed(SynthWorkers* w, uint32_t generation, VoiceBatch& batch) {
    uint32_t run;
    while (claimRun(w, generation, &run)) {
        const uint32_t first = w->runStarts[run];
        const uint32_t count = w->runStarts[run + 1] - first;
        const auto start = std::chrono::steady_clock::now();
        w->synth->renderSlotRun(w->slots + first, count, batch);
        w->runSeconds[run] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        w->done.fetch_add(count, std::memory_order_release);
    }
}

// One run per thread, the slots in order, split where the learnt costs are
// even: a run's instruments share their voices' vectors, so fewer and
// longer runs do less work, and even runs finish together.
static void planRuns(SynthWorkers* w, const uint32_t* slots, uint32_t count) {
    const uint32_t runs = w->threadCount + 1 < count ? w->threadCount + 1 : count;
    double total = 0.0;
    for (uint32_t n = 0; n < count; ++n) total += w->slotCosts[slots[n]];
    double reached = 0.0;
    uint32_t run = 0;
    w->runStarts[0] = 0;
    for (uint32_t n = 0; n < count; ++n) {
        // Each run keeps at least one slot, and leaves one for each run after it.
        const double cost = w->slotCosts[slots[n]];
        const bool mustEnd = count - n == runs - run - 1;
        const bool evenEnd = reached + cost / 2 > total * double(run + 1) / double(runs);
        if (n > w->runStarts[run] && run + 1 < runs && (mustEnd || evenEnd)) w->runStarts[++run] = n;
        reached += cost;
    }
    w->runCount = run + 1;
    w->runStarts[w->runCount] = count;
}

// Each run's time shared out over its slots as their new cost, half and
// half with the old one.
static void learnCosts(SynthWorkers* w, const uint32_t* slots) {
    for (uint32_t r = 0; r < w->runCount; ++r) {
        double planned = 0.0;
        for (uint32_t n = w->runStarts[r]; n < w->runStarts[r + 1]; ++n) planned += w->slotCosts[slots[n]];
        if (!(planned > 0.0) || !(w->runSeconds[r] > 0.0)) continue;
        const double scale = 0.5 + 0.5 * w->runSeconds[r] / planned;
        for (uint32_t n = w->runStarts[r]; n < w->runStarts[r + 1]; ++n) w->slotCosts[slots[n]] *= scale;
    }
}

static void workerMain(SynthWorkers* w, VoiceBatch* batch) {
    uint32_t seen = 0;
    for (;;) {
        uint32_t looks = 0;
        while (w->generation.load(std::memory_order_acquire) == seen &&
               !w->quit.load(std::memory_order_acquire)) {
            if (++looks < IDLE_LOOKS) {
                std::this_thread::yield();
                continue;
            }
            std::unique_lock<std::mutex> lock(w->mutex);
            w->sleepers.fetch_add(1);
            while (w->generation.load() == seen && !w->quit.load()) w->wake.wait(lock);
            w->sleepers.fetch_sub(1);
        }
        if (w->quit.load(std::memory_order_acquire)) return;
        seen = w->generation.load(std::memory_order_acquire);
        renderClaimed(w, seen, *batch);
    }
}

SynthWorkers* startSynthWorkers(Synth* synth, uint32_t count) {
    if (count <= 1) return nullptr;
    if (count > MAX_INSTRUMENTS) count = MAX_INSTRUMENTS;
    auto* w = new (std::nothrow) SynthWorkers();
    if (!w) return nullptr;
    w->synth = synth;
    w->threadCount = 0;
    w->slotCount.store(0);
    w->runCount = 0;
    for (double& cost : w->slotCosts) cost = SLOT_COST_GUESS;
    w->claim.store(0);
    w->generation.store(0);
    w->done.store(0);
    w->sleepers.store(0);
    w->quit.store(false);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        try {
            w->threads[i] = std::thread(workerMain, w, &w->batches[i]);
        } catch (...) {
            break;  // fewer workers; the caller still renders everything left
        }
        w->threadCount += 1;
    }
    if (w->threadCount == 0) {
        delete w;
        return nullptr;
    }
    return w;
}

void stopSynthWorkers(SynthWorkers* w) {
    if (!w) return;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->quit.store(true);
    }
    w->wake.notify_all();
    for (uint32_t i = 0; i < w->threadCount; ++i) w->threads[i].join();
    delete w;
}

void renderSlotsTogether(SynthWorkers* w, const uint32_t* slots, uint32_t count) {
    w->slots = slots;
    w->slotCount.store(count, std::memory_order_relaxed);
    planRuns(w, slots, count);
    w->done.store(0, std::memory_order_relaxed);
    uint32_t generation = w->generation.load(std::memory_order_relaxed) + 1;
    w->claim.store(uint64_t(generation) << 32, std::memory_order_release);
    // Sequentially consistent: either a worker about to sleep sees the new
    // generation, or this thread sees it sleeping and wakes it.
    w->generation.store(generation);
    if (w->sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(w->mutex); }
        w->wake.notify_all();
    }
    renderClaimed(w, generation, w->synth->renderBatch);
    while (w->done.load(std::memory_order_acquire) < count) std::this_thread::yield();
    learnCosts(w, slots);
}
