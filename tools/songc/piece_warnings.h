// Warnings for settings that compile but cannot sound right: a song that
// never moves, instruments nobody can hear, and bytes that make the sound
// unstable (a lowpass that runs away, a reverb or delay whose tail grows, a
// chorus or distortion that multiplies the level). The thresholds come from
// the engine's own arithmetic on the bytes.
#pragma once
#include <string>

#include "piece_events.h"

// "file:line: warning: ..." lines, each ending in a newline, in line order
// and each once, with the warnings found while reading the MIDI files
// merged in; empty when nothing is wrong.
std::string pieceWarnings(const PieceSource& source, const PieceEvents& events,
                          const std::string& midiWarnings = "");
