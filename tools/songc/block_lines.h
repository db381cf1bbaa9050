// The parser's readers of lines that hold more than a keyword and a value:
// a pattern's notes, a section's tracks, raw events, midi and route lines.
// Each reports every fault through the LineReader and returns false when
// it found one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_parser.h"
#include "source_text.h"

// Sets a byte of the instrument; a byte this instrument already set is set
// again with a warning (a copied one is meant to be changed).
void setParam(LineReader& r, PieceInstrument& instrument, int param, uint8_t byte);
// Sets a byte from its written value: a byte, a word or a value in a unit,
// which warns when no byte comes near it.
bool setParamText(LineReader& r, PieceInstrument& instrument, int param, const std::string& text);

// "play Eb4:2 Eb4+Gb4:4/2@90 .:4": notes joined by '+', a step in rows
// (the pattern's "step" when left out), a sounding length and a velocity.
bool parsePlayLine(LineReader& r, const std::vector<std::string>& words, int32_t velocity, uint32_t defaultStep,
                   uint32_t& cursor, PiecePattern& pattern);
// "grid NOTE LENGTH VELOCITY cells", one cell a row from the cursor on.
bool parseGrid(LineReader& r, const std::vector<std::string>& words, uint32_t& cursor, PiecePattern& pattern);
// "INSTRUMENT: patterns...": the track keeps the placements that read.
bool parseTrackLine(LineReader& r, const std::vector<std::string>& words, PieceSection& section);
// "ROW: NOTE@VELOCITY ...": raw events at one row.
bool parseRawLine(LineReader& r, const std::vector<std::string>& words, RawBlock& block);
// 'midi "theme.mid" track 2 bars 8-15 -> lead at 32'
bool parseMidiLine(LineReader& r, const std::string& line, MidiLine& midi);
// "route 0: env1 -> osc_volume x1"
bool parseRouteLine(LineReader& r, const std::vector<std::string>& words, PieceInstrument& instrument);
