// The checks of the expanded events against what the source expects.
#pragma once
#include <string>

#include "piece_events.h"

// Instruments whose "events N" differs from what they expand to, one line
// each; empty when every count matches.
std::string eventCountMismatches(const PieceSource& source, const PieceEvents& events);

// One line per instrument: name, events, expected count, first and last row.
std::string eventCountTable(const PieceSource& source, const PieceEvents& events);
