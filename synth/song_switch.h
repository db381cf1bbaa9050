// Replacing a playing song by another at a block boundary, so that from that
// block on the output is what the new song gives at the same samples had it
// played from its start.
//
// An instrument's blocks depend only on its parameters, its notes, the tempo
// that timed them, and the synth's generator where its effects were created:
// every effect slot is created in the first block, slot after slot, and a
// chorus draws its phases from the one generator, so an instrument with a
// chorus depends on how many draws the instruments before it made. An
// instrument whose print (song_print.h) matches one of the running song's
// therefore has, at any block, the state the running one has: it keeps
// running. Only the others are rendered forward from the start, on threads
// of their own, while the old song keeps playing; a tempo change renders
// every instrument forward.
//
// The switch is made on the render thread (takeOver) and only exchanges
// pointers: nothing is allocated there. Everything else (loading, rendering
// forward, freeing what was replaced) runs on other threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "synth/constants.h"
#include "synth/song_print.h"

struct Instrument;
struct Synth;
struct VoiceBatch;

// Where a switch stands; only the owner of the switch and the render thread
// move it, in this order: PREPARING -> READY -> TAKING -> TAKEN, or READY ->
// MISSED (the render thread had passed the block) -> READY again, or READY
// -> PREPARING when the owner withdraws the offer.
enum SwitchStage : uint32_t { SWITCH_PREPARING, SWITCH_READY, SWITCH_TAKING, SWITCH_TAKEN, SWITCH_MISSED };

const int32_t NOT_KEPT = -1;

struct SongSwitch {
    // The new song, loaded and its opening effects created; its changed
    // instruments are rendered forward to `rendered` blocks.
    Synth* next = nullptr;
    SongPrint print;
    // Per slot of the new song: the running song's slot whose instrument it
    // keeps, or NOT_KEPT when its own is rendered forward.
    int32_t keptFrom[MAX_INSTRUMENTS];
    uint32_t changed[MAX_INSTRUMENTS];
    uint32_t changedCount = 0;
    // The song clock after `rendered` blocks, summed as the block renderer sums it.
    uint64_t rendered = 0;
    float renderedTime = 0.0f;
    // The running song's block at which the new one takes over (READY).
    std::atomic<uint64_t> target{0};
    std::atomic<uint32_t> stage{SWITCH_PREPARING};
    // What the switch replaced, freed by release() (not on the render thread).
    Instrument* replaced[2 * MAX_INSTRUMENTS];
    uint32_t replacedCount = 0;
    std::vector<VoiceBatch*> batches;

    SongSwitch() = default;
    SongSwitch(const SongSwitch&) = delete;
    SongSwitch& operator=(const SongSwitch&) = delete;
    ~SongSwitch() { release(); }

    // Loads the image into a synth of its own (the running synth's master
    // volume and sample rate), creates its opening effects and decides which
    // instruments the running song (`running`) can lend. False when the heap
    // refuses. With `everything`, no instrument is kept (a fresh start, as a
    // loop's next pass needs).
    bool begin(const SongPrint& running, float masterVolume, const uint8_t* image, uint32_t bytes,
               bool everything = false);
    // Renders the changed instruments forward until `blocks` blocks from
    // the start are done, on `threads` threads (the caller's among them).
    // Stops early, returning false, when *abandon turns true.
    bool renderTo(uint64_t blocks, uint32_t threads, const std::atomic<bool>* abandon = nullptr);
    // Offers the switch to the render thread at the running song's block `at`.
    void offerAt(uint64_t at);
    // Takes an offer back before the render thread sees it. False when it
    // was taken already: the switch has happened.
    bool withdraw();
    // On the render thread, before the running song's block `block`: if the
    // switch is offered for this block, makes it (the running synth then
    // holds the new song, its clock at the new song's `rendered` blocks) and
    // returns true. A switch offered for a block already passed is marked
    // MISSED. Allocates nothing, takes no lock.
    bool takeOver(Synth& running, uint64_t block);
    // The instruments of the new song that were rendered forward, by slot.
    bool wasChanged(uint32_t slot) const;
    // Frees the new song's synth, what it replaced, and the scratch.
    void release();
};
