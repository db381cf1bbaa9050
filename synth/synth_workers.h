// The synth's render workers: a small pool of threads that, with the
// calling thread, render the instruments, each into its own buffer, in one
// of two ways:
// - one block: work is handed out in runs of slots (two runs per thread),
//   whose voices share vectors;
// - a stretch of blocks (render_ahead.h): each thread renders a group of
//   instruments block after block ahead of the mix, so no thread waits for
//   the others at every block.
// The workers only render (the synth's block steps); mixing and the clock
// stay with the caller, in slot order, so the output does not depend on the
// thread count. No lock is held while an instrument renders: a lock
// only puts idle workers to sleep.
#pragma once
#include <cstdint>

#include "synth/synth.h"

struct SynthWorkers;

// Count - 1 workers beside the caller, or null for one thread (or when no
// thread can be had: the caller then renders alone).
SynthWorkers* startSynthWorkers(Synth* synth, uint32_t count);
// Stops and joins the workers and frees the record (null is ignored).
void stopSynthWorkers(SynthWorkers* workers);
// Renders the listed slots of synth, each into blocks[slot], and returns
// when all are done; the caller takes part.
void renderSlotsTogether(SynthWorkers* workers, const uint32_t* slots, uint32_t count,
                         float (*blocks)[2 * BLOCK_FRAMES]);
// A stretch of `blocks` (at most AHEAD_BLOCKS) blocks of the listed slots
// from the synth's clock on, rendered ahead of the mix. Only for instruments
// whose effects are settled. False, with nothing started, when the workers
// have no room for it. The caller then takes each block in order with
// awaitAheadBlock (it renders its share while it waits), mixes it and moves
// the clock, and ends with finishAhead, however many it took.
bool startAhead(SynthWorkers* workers, const uint32_t* slots, uint32_t count, uint32_t blocks);
// Block `block` of the stretch, once every instrument has it: blocks[slot].
float (*awaitAheadBlock(SynthWorkers* workers, uint32_t block))[2 * BLOCK_FRAMES];
// Waits until every instrument has rendered the whole stretch and every
// worker is done with it.
void finishAhead(SynthWorkers* workers);
