// The synth's render workers: a small pool of threads that, with the
// calling thread, render the instruments, each into its own buffer, in one
// of two ways:
// - one block: work is handed out in runs of slots (two runs per thread),
//   whose voices share vectors;
// - a stretch of blocks (render_ahead.h): each thread renders a group of
//   instruments block after block ahead of the mix, so no thread waits for
//   the others at every block.
// Mixing stays with the caller in slot order, so the output does not depend
// on the thread count. No lock is held while an instrument renders: a lock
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
// Renders the listed slots of synth into their buffers and returns when all
// are done; the caller takes part.
void renderSlotsTogether(SynthWorkers* workers, const uint32_t* slots, uint32_t count);
// Renders `blocks` (at most AHEAD_BLOCKS) blocks of the listed slots from the
// synth's clock on, the caller mixing each block as soon as every group has
// it and handing it to sink. Only for instruments whose effects are settled.
// *handed counts the blocks handed over (fewer when the sink says stop or
// play stops). False, with nothing done, when the workers have no room for it.
bool renderAheadTogether(SynthWorkers* workers, const uint32_t* slots, uint32_t count, uint32_t blocks,
                         BlockSink sink, void* context, uint32_t* handed);
