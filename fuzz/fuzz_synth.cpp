#include "fuzz/fuzz_synth.h"

#include "platform/tick.h"
#include "song/note_event.h"

// Where the render tool's --tick would hold it: every run draws the same numbers.
static const uint32_t FUZZ_TICK = 1000;

// The tables are built once; each input then starts from the random state
// that building them left, so that an input renders the same on its own as
// in the middle of a run.
Synth& fuzzSynth() {
    static Synth synth;
    static Random randomAfterInit;
    static bool built = false;
    if (!built) {
        for (EventList& events : synth.eventLists) events.init(sizeof(NoteEvent));
        pinTickCount(FUZZ_TICK);
        synth.init();
        randomAfterInit = synth.random;
        built = true;
    }
    synth.clearInstruments();
    synth.random = randomAfterInit;
    return synth;
}
