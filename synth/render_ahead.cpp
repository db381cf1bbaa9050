/*
 * Renders a stretch of blocks on several threads, one group of slots per thread. plan weighs each
 * slot by its cost in the last stretch and gives it to the thread with the least load. Each thread
 * then renders its own slots one block at a time, starting with the ones furthest behind. When it
 * has nothing left, it takes idle slots over from the busiest thread. leadUntil runs thread 0
 * until a block is ready for mixing, and finish carries this stretch's costs into the next plan.
 * The threads share two things per slot: the owners words, claimed by compare-and-swap, and the
 * progress counts, which publish each finished block. Calls go in this order: allocate, plan, help
 * or leadUntil, finish, release.
 */
#include "synth/render_ahead.h"

#include <new>
#include <thread>

#include "support/cycle_clock.h"
#include "voice/voice_batch.h"

// A slot with fewer blocks left than this stays where it is: handing it
// over costs its run its shared vectors.
static const uint32_t BLOCKS_WORTH_TAKING = 2;

bool RenderAhead::allocate() {
    // The counters are reset even when the heap refuses, and allocate then returns false.
    blocks = new (std::nothrow) float[AHEAD_BLOCKS][MAX_INSTRUMENTS][2 * BLOCK_FRAMES];
    slotCount = 0;
    blockCount = 0;
    mixCost = 0;
    lastMixCost = 0;
    callerAway = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        owners[k].store(0);
        progress[k].store(0);
        lastCosts[k] = 0;
        costs[k] = 0;
    }
    return blocks != nullptr;
}

void RenderAhead::release() {
    delete[] blocks;
    blocks = nullptr;
}

void RenderAhead::plan(const Synth& synth, const uint32_t* slotList, uint32_t count, uint32_t blocksAhead,
                       uint32_t threads) {
    slotCount = count;
    blockCount = blocksAhead;
    mixCost = 0;
    callerAway = 0;
    blockTimes[0] = synth.songTime;
    for (uint32_t b = 0; b < blockCount; ++b) blockTimes[b + 1] = synth.nextBlockStart(blockTimes[b]);

    // The dearest slot first, each to the thread with the least so far
    // (thread 0 also mixes); slots that cost nothing yet go round in turn.
    if (threads > count) threads = count;
    // Thread 0 starts loaded with its last mixing cost, so it is given less to render. Example
    // with slot costs 5, 3, 2, a mix cost of 4 and two threads: 5 goes to thread 1 (0 < 4), 3 goes
    // to thread 0 (4 < 5), and 2 goes to thread 1 (5 < 7).
    uint64_t load[MAX_INSTRUMENTS] = {};
    uint32_t sizes[MAX_INSTRUMENTS] = {};
    bool placed[MAX_INSTRUMENTS] = {};
    load[0] = lastMixCost;
    for (uint32_t round = 0; round < count; ++round) {
        uint32_t dearest = count;
        for (uint32_t n = 0; n < count; ++n) {
            if (placed[n]) continue;
            // The strict comparison keeps the earlier slot on a tie, so slots of equal cost are
            // placed in list order.
            if (dearest == count || lastCosts[slotList[n]] > lastCosts[slotList[dearest]]) dearest = n;
        }
        placed[dearest] = true;
        uint32_t lightest = 0;
        for (uint32_t t = 1; t < threads; ++t) {
            // Among equally loaded threads the one with fewer slots wins, which deals out slots
            // that cost nothing yet in turn.
            if (load[t] < load[lightest] || (load[t] == load[lightest] && sizes[t] < sizes[lightest])) {
                lightest = t;
            }
        }
        const uint32_t slot = slotList[dearest];
        load[lightest] += lastCosts[slot];
        sizes[lightest] += 1;
        slots[dearest] = slot;
        owners[slot].store(SlotOwner::idle(lightest), std::memory_order_relaxed);
        progress[slot].store(0, std::memory_order_relaxed);
        costs[slot] = 0;
    }
}

uint64_t RenderAhead::costLeft(uint32_t slot) const {
    const uint32_t done = progress[slot].load(std::memory_order_relaxed);
    // The +1 gives a slot that cost nothing a weight of one per block. Example: cost 0 with 4
    // blocks left weighs 4.
    return (lastCosts[slot] + 1) * (blockCount - done);
}

bool RenderAhead::blockIsWhole(uint32_t block) const {
    for (uint32_t n = 0; n < slotCount; ++n) {
        // This acquire pairs with the release store in renderOwnBlock, so a block counted whole
        // also has its samples visible.
        if (progress[slots[n]].load(std::memory_order_acquire) <= block) return false;
    }
    return true;
}

bool RenderAhead::renderOwnBlock(Synth& synth, uint32_t thread, VoiceBatch& batch) {
    // Stays at blockCount when the thread owns no idle slot or its slots are all finished.
    uint32_t behind = blockCount;
    for (uint32_t n = 0; n < slotCount; ++n) {
        const uint32_t slot = slots[n];
        if (owners[slot].load(std::memory_order_acquire) != SlotOwner::idle(thread)) continue;
        const uint32_t done = progress[slot].load(std::memory_order_relaxed);
        if (done < behind) behind = done;
    }
    if (behind == blockCount) return false;

    // A slot taken over since the look above fails its claim and is skipped.
    uint32_t run[MAX_INSTRUMENTS];
    uint32_t size = 0;
    for (uint32_t n = 0; n < slotCount; ++n) {
        const uint32_t slot = slots[n];
        uint32_t expected = SlotOwner::idle(thread);
        // Only slots at the same block join the run, so they share one time range and one row of
        // blocks.
        if (progress[slot].load(std::memory_order_relaxed) != behind) continue;
        // Marking the slot as rendering makes any takeOver that is waiting for it fail until the
        // block is done.
        if (owners[slot].compare_exchange_strong(expected, SlotOwner::rendering(thread), std::memory_order_acq_rel)) {
            run[size++] = slot;
        }
    }
    // Every slot was taken over in between; returning true makes the caller look again.
    if (size == 0) return true;
    synth.renderRunBlock(run, size, blockTimes[behind], blockTimes[behind + 1], batch, blocks[behind], costs);
    for (uint32_t n = 0; n < size; ++n) {
        // Progress is published before ownership is handed back.
        progress[run[n]].store(behind + 1, std::memory_order_release);
        owners[run[n]].store(SlotOwner::idle(thread), std::memory_order_release);
    }
    return true;
}

bool RenderAhead::takeOver(uint32_t thread) {
    uint64_t left[MAX_INSTRUMENTS] = {};
    for (uint32_t n = 0; n < slotCount; ++n) {
        const uint32_t slot = slots[n];
        // A slot that is being rendered still counts toward its owner, because threadOf drops the
        // rendering bit.
        left[SlotOwner::threadOf(owners[slot].load(std::memory_order_relaxed))] += costLeft(slot);
    }
    uint32_t busiest = thread;
    for (uint32_t t = 0; t < MAX_INSTRUMENTS; ++t) {
        if (t != thread && (busiest == thread || left[t] > left[busiest])) busiest = t;
    }
    if (busiest == thread || left[busiest] == 0) return false;

    // Dearest first, but never so much that this thread ends up with more
    // than the other keeps (so the last slot always stays).
    const uint64_t total = left[busiest];
    uint64_t taken = 0;
    bool tried[MAX_INSTRUMENTS] = {};
    for (;;) {
        uint32_t dearest = slotCount;
        uint64_t dearestCost = 0;
        for (uint32_t n = 0; n < slotCount; ++n) {
            const uint32_t slot = slots[n];
            if (tried[n] || SlotOwner::threadOf(owners[slot].load(std::memory_order_relaxed)) != busiest) continue;
            if (blockCount - progress[slot].load(std::memory_order_relaxed) < BLOCKS_WORTH_TAKING) continue;
            const uint64_t cost = costLeft(slot);
            if (dearest == slotCount || cost > dearestCost) {
                dearest = n;
                dearestCost = cost;
            }
        }
        if (dearest == slotCount) break;
        tried[dearest] = true;
        // Example: the busiest thread has 10 left; a slot costing 6 is skipped (12 > 10), and a
        // later one costing 4 is taken (8 ≤ 10).
        if (2 * (taken + dearestCost) > total) continue;
        // Only between two of the owner's blocks: not while it renders one.
        uint32_t expected = SlotOwner::idle(busiest);
        // This fails if the owner is rendering the slot or another thread took it first; such a
        // slot is not counted as taken.
        if (owners[slots[dearest]].compare_exchange_strong(expected, SlotOwner::idle(thread),
                                                           std::memory_order_acq_rel)) {
            taken += dearestCost;
        }
    }
    return taken > 0;
}

void RenderAhead::help(Synth& synth, uint32_t thread, VoiceBatch& batch) {
    while (renderOwnBlock(synth, thread, batch) || takeOver(thread)) {
    }
}

void RenderAhead::leadUntil(Synth& synth, VoiceBatch& batch, uint32_t whole) {
    // What the caller did since it last came here (mixing, its sink) weighs
    // thread 0's share of the next stretch.
    const uint64_t now = cycleCount();
    // callerAway is 0 on the first call after plan, so the time before it is not counted.
    if (callerAway) mixCost += now - callerAway;
    while (!blockIsWhole(whole - 1)) {
        if (renderOwnBlock(synth, 0, batch) || takeOver(0)) continue;
        // Nothing of its own to render and nothing to take: the thread waits for the other threads
        // to finish the block.
        std::this_thread::yield();
    }
    callerAway = cycleCount();
}

void RenderAhead::finish() {
    lastMixCost = mixCost;
    // Only the slots of this stretch get new costs; the others keep their old ones.
    for (uint32_t n = 0; n < slotCount; ++n) lastCosts[slots[n]] = costs[slots[n]];
}
