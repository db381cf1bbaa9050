// The synth's render workers: a small pool of threads that, with the
// calling thread, render the instruments of one block, each into its own
// buffer. Work is handed out in runs of slots (two runs per thread), whose
// voices share vectors; mixing stays with the caller in slot order, so the
// output does not depend on the thread count. No lock is
// held while an instrument renders: a lock only puts idle workers to sleep.
#pragma once
#include <cstdint>

struct Synth;
struct SynthWorkers;

// Count - 1 workers beside the caller, or null for one thread (or when no
// thread can be had: the caller then renders alone).
SynthWorkers* startSynthWorkers(Synth* synth, uint32_t count);
// Stops and joins the workers and frees the record (null is ignored).
void stopSynthWorkers(SynthWorkers* workers);
// Renders the listed slots of synth into their buffers and returns when all
// are done; the caller takes part.
void renderSlotsTogether(SynthWorkers* workers, const uint32_t* slots, uint32_t count);
