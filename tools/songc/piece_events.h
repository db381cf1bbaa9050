// The expanding stage: a parsed piece into each instrument's note events
// (rows, notes, velocities, a note-off for every note).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_source.h"

struct PieceEvent {
    uint32_t row;
    uint8_t note;
    uint8_t velocity;  // 0 releases the note
};

// Where a run of bars of one length starts: one per section, in order.
struct BarRun {
    uint32_t startRow;
    uint32_t rowsPerBar;
    uint32_t rowsPerBeat;
    BarMeter meter = {0, 0};  // as written; {0, 0}: from the rows
};

struct PieceEvents {
    std::vector<std::vector<PieceEvent>> perInstrument;  // in instrument order, sorted by row
    uint32_t totalRows = 0;                              // the sections' length in rows
    uint32_t imageTempo = 0;  // the tempo the image holds: tempo x beat / 4
    std::vector<BarRun> bars;
    std::string warnings;  // "file:line: warning: ..." lines the expansion found
};

// Lays the sections out one after another and expands every track. False
// with "file:line: what" when a name is unknown, a track overruns its
// section, a note leaves 1 to 127, or a note overlaps itself (its note-off
// would also end the other). At one row, note-offs come before note-ons.
bool expandPiece(const PieceSource& source, PieceEvents& events, std::string& error);
