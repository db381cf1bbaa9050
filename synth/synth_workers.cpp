#include "synth/synth_workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "synth/synth.h"
#include "synth/render_ahead.h"
#include "voice/voice_batch.h"

// How often an idle worker looks for the next block before it sleeps: the
// render tool hands out blocks back to back, the wake-up costs more.
static const uint32_t IDLE_LOOKS = 2000;

enum WorkerJob : uint32_t { JOB_BLOCK_RUNS, JOB_AHEAD };

// A job's ticket: the count of jobs published so far, and the job's kind in
// the low bit, in one word the workers watch for a change.
struct JobTicket {
    static uint32_t next(uint32_t previous, WorkerJob job) { return ((previous >> 1) + 1) << 1 | job; }
    static WorkerJob jobOf(uint32_t ticket) { return WorkerJob(ticket & 1); }
};

// A claim on the block's slots: the ticket of the block it was made for in
// the upper half, the next unclaimed index in the lower, so a late worker's
// claim fails once the next block is out.
struct SlotClaim {
    static uint64_t first(uint32_t ticket) { return uint64_t(ticket) << 32; }
    static uint32_t ticketOf(uint64_t claim) { return uint32_t(claim >> 32); }
    static uint32_t indexOf(uint64_t claim) { return uint32_t(claim); }
};

struct SynthWorkers {
    Synth* synth;
    std::thread threads[MAX_INSTRUMENTS];
    VoiceBatch batches[MAX_INSTRUMENTS];
    uint32_t threadCount;
    // The block's slots and where they go, set before its generation is published.
    const uint32_t* slots;
    float (*blocks)[2 * BLOCK_FRAMES];
    std::atomic<uint32_t> slotCount;
    std::atomic<uint32_t> runLength;
    // A SlotClaim on the block's slots.
    std::atomic<uint64_t> claim;
    // The JobTicket of the job last published.
    std::atomic<uint32_t> generation;
    // Each job counts its own: the slots rendered of a block, the helpers
    // finished with a stretch.
    std::atomic<uint32_t> slotsDone;
    std::atomic<uint32_t> helpersDone;
    std::atomic<uint32_t> sleepers;
    std::atomic<bool> quit;
    // A stretch of blocks ahead of the mix.
    RenderAhead ahead;
    std::mutex mutex;
    std::condition_variable wake;
};

// A run of up to `runLength` slots, so that the voices of several
// instruments share their filters' vectors.
static bool claimSlots(SynthWorkers* w, uint32_t generation, uint32_t* index, uint32_t* count) {
    const uint32_t total = w->slotCount.load(std::memory_order_relaxed);
    const uint32_t runLength = w->runLength.load(std::memory_order_relaxed);
    uint64_t seen = w->claim.load(std::memory_order_acquire);
    while (SlotClaim::ticketOf(seen) == generation && SlotClaim::indexOf(seen) < total) {
        const uint32_t left = total - SlotClaim::indexOf(seen);
        const uint32_t take = left < runLength ? left : runLength;
        if (w->claim.compare_exchange_weak(seen, seen + take, std::memory_order_acq_rel)) {
            *index = SlotClaim::indexOf(seen);
            *count = take;
            return true;
        }
    }
    return false;
}

static void renderClaimed(SynthWorkers* w, uint32_t generation, VoiceBatch& batch) {
    uint32_t index, count;
    while (claimSlots(w, generation, &index, &count)) {
        w->synth->renderSlotRun(w->slots + index, count, batch, w->blocks, nullptr);
        w->slotsDone.fetch_add(count, std::memory_order_release);
    }
}

static void workerMain(SynthWorkers* w, uint32_t index, VoiceBatch* batch) {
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
        if (JobTicket::jobOf(seen) == JOB_AHEAD) {
            // The caller is thread 0; worker i is thread i + 1.
            w->ahead.help(*w->synth, index + 1, *batch);
            w->helpersDone.fetch_add(1, std::memory_order_release);
        } else {
            renderClaimed(w, seen, *batch);
        }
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
    w->runLength.store(1);
    w->claim.store(0);
    w->generation.store(0);
    w->slotsDone.store(0);
    w->helpersDone.store(0);
    w->sleepers.store(0);
    w->quit.store(false);
    // Without room for a stretch, blocks go one at a time.
    w->ahead.allocate();
    for (uint32_t i = 0; i + 1 < count; ++i) {
        try {
            w->threads[i] = std::thread(workerMain, w, i, &w->batches[i]);
        } catch (...) {
            break;  // fewer workers; the caller still renders everything left
        }
        w->threadCount += 1;
    }
    if (w->threadCount == 0) {
        w->ahead.release();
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
    w->ahead.release();
    delete w;
}

// Sets the job going on every worker.
static void publish(SynthWorkers* w, WorkerJob job) {
    uint32_t generation = JobTicket::next(w->generation.load(std::memory_order_relaxed), job);
    w->claim.store(SlotClaim::first(generation), std::memory_order_release);
    // Sequentially consistent: either a worker about to sleep sees the new
    // generation, or this thread sees it sleeping and wakes it.
    w->generation.store(generation);
    if (w->sleepers.load() > 0) {
        { std::lock_guard<std::mutex> lock(w->mutex); }
        w->wake.notify_all();
    }
}

void renderSlotsTogether(SynthWorkers* w, const uint32_t* slots, uint32_t count,
                         float (*blocks)[2 * BLOCK_FRAMES]) {
    w->slots = slots;
    w->blocks = blocks;
    w->slotCount.store(count, std::memory_order_relaxed);
    // Two runs per thread: long enough to fill the vectors, short enough
    // that a thread that finishes early finds work left.
    const uint32_t runs = 2 * (w->threadCount + 1);
    w->runLength.store((count + runs - 1) / runs, std::memory_order_relaxed);
    w->slotsDone.store(0, std::memory_order_relaxed);
    publish(w, JOB_BLOCK_RUNS);
    renderClaimed(w, w->generation.load(std::memory_order_relaxed), w->synth->renderBatch);
    while (w->slotsDone.load(std::memory_order_acquire) < count) std::this_thread::yield();
}

bool startAhead(SynthWorkers* w, const uint32_t* slots, uint32_t count, uint32_t blocks) {
    if (!w->ahead.blocks || blocks == 0 || blocks > AHEAD_BLOCKS) return false;
    w->ahead.plan(*w->synth, slots, count, blocks, w->threadCount + 1);
    w->helpersDone.store(0, std::memory_order_relaxed);
    publish(w, JOB_AHEAD);
    return true;
}

float (*awaitAheadBlock(SynthWorkers* w, uint32_t block))[2 * BLOCK_FRAMES] {
    w->ahead.leadUntil(*w->synth, w->synth->renderBatch, block + 1);
    return w->ahead.blocks[block];
}

void finishAhead(SynthWorkers* w) {
    w->ahead.leadUntil(*w->synth, w->synth->renderBatch, w->ahead.blockCount);
    // Every worker is done with the stretch before it changes.
    while (w->helpersDone.load(std::memory_order_acquire) < w->threadCount) std::this_thread::yield();
    w->ahead.finish();
}
