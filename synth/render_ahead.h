// A stretch of blocks rendered ahead of the mix on several threads. Once no
// instrument's effects draw from the shared generator, an instrument's
// blocks depend only on its own notes, so each thread can take a group of
// instruments and render it block after block without waiting for the
// others; the calling thread mixes each block as soon as every instrument
// has it. The groups are weighed by what each instrument cost in the last
// stretch, and a thread that runs out of work takes instruments over from
// the thread with the most left (between two of its blocks), so neither
// waits long at the end.
#pragma once
#include <atomic>
#include <cstdint>

#include "synth/constants.h"
#include "synth/synth.h"

struct VoiceBatch;

// Who holds a slot of the stretch, in one word that a thread can claim or
// hand back with a single compare-and-swap: the thread's number, and whether
// it is rendering a block of the slot right now (a slot is taken over only
// between two of its owner's blocks).
struct SlotOwner {
    static uint32_t idle(uint32_t thread) { return 2 * thread; }
    static uint32_t rendering(uint32_t thread) { return 2 * thread + 1; }
    static uint32_t threadOf(uint32_t word) { return word >> 1; }
};

struct RenderAhead {
    // Where every block goes: AHEAD_BLOCKS of them; null if the heap refused.
    float (*blocks)[MAX_INSTRUMENTS][2 * BLOCK_FRAMES];
    uint32_t slots[MAX_INSTRUMENTS];
    uint32_t slotCount;
    uint32_t blockCount;
    // The clock at the start of each block, summed as the block renderer sums it.
    float blockTimes[AHEAD_BLOCKS + 1];
    // Per slot: its owner (a SlotOwner word) and its blocks finished.
    std::atomic<uint32_t> owners[MAX_INSTRUMENTS];
    std::atomic<uint32_t> progress[MAX_INSTRUMENTS];
    // What each slot cost in the last stretch and is costing in this one,
    // and the calling thread's own work between its blocks (mixing, its
    // sink) in both.
    uint64_t lastCosts[MAX_INSTRUMENTS];
    uint64_t costs[MAX_INSTRUMENTS];
    uint64_t lastMixCost;
    uint64_t mixCost;
    // When the calling thread last left leadUntil (0: not yet this stretch).
    uint64_t callerAway;

    bool allocate();
    void release();
    // Shares the slots out between `threads` threads for the next `blocks`
    // blocks (1 to AHEAD_BLOCKS) from the synth's clock on.
    void plan(const Synth& synth, const uint32_t* slotList, uint32_t count, uint32_t blocks,
              uint32_t threads);
    // A helping thread's part (thread 1 and up): its group, then whatever it
    // can take over, until no instrument is worth taking.
    void help(Synth& synth, uint32_t thread, VoiceBatch& batch);
    // The calling thread's part (thread 0): its group and what it can take
    // over, until every instrument has its first `whole` blocks. The caller
    // mixes each block and moves the synth's clock itself; for the end of
    // the stretch (after its sink stops, too) it asks for all of it.
    void leadUntil(Synth& synth, VoiceBatch& batch, uint32_t whole);
    // Once every thread is done: this stretch's costs weigh the next one.
    void finish();

    // One block for the thread's slots furthest behind; false when it owns
    // nothing left to render.
    bool renderOwnBlock(Synth& synth, uint32_t thread, VoiceBatch& batch);
    // Takes over up to half the work left to the busiest other thread;
    // false when nothing is worth taking.
    bool takeOver(uint32_t thread);
    bool blockIsWhole(uint32_t block) const;
    // The slot's blocks still to render, weighed by its last cost.
    uint64_t costLeft(uint32_t slot) const;
};
