// What decides an instrument's render from the song's start, kept apart from
// the synth so that two songs can be compared on any thread: its parameters,
// its notes (timed by the tempo), and, when creating its effects drew from
// the synth's generator, the generator's state before the draws.
#pragma once
#include <cstdint>
#include <vector>

#include "song/note_event.h"
#include "synth/constants.h"

struct Synth;

struct InstrumentPrint {
    bool present = false;
    float params[PARAM_COUNT] = {};
    std::vector<NoteEvent> events;
    // The generator before this instrument's effects were created, and
    // whether they drew from it (only then does the state matter).
    uint32_t randomBefore = 0;
    bool draws = false;

    // Whether both render the same blocks from the start, given the same tempo.
    bool rendersAs(const InstrumentPrint& other) const;
};

struct SongPrint {
    uint32_t bpm = 0;
    uint32_t instrumentCount = 0;
    InstrumentPrint instruments[MAX_INSTRUMENTS];
    // False when an effect could not be had: it is tried again in a later
    // block, drawing then, so no instrument of the song can be vouched for.
    bool settled = true;
};

// Creates the effects of a freshly loaded synth in slot order, exactly as
// its first block would (the chains are awake then, and the notes of that
// block draw nothing from the generator), and prints each instrument.
void settleOpeningEffects(Synth& synth, SongPrint& print);
