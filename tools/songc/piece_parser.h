// The parser: a source's text into the source tree (piece_source.h). It
// records what is written and checks each line on its own; names are
// resolved and the whole checked by the later stages (piece_compiler.h).
#pragma once
#include <cstdint>
#include <string>

#include "piece_source.h"

// Parses a whole source text. False with every fault, one a line
// ("file:line:column: what"), when the text does not follow the format.
bool parsePieceSource(const std::string& text, const std::string& fileName, PieceSource& source,
                      std::string& error);

// Note names: C4 is 60 and A4 (440 Hz) is 69; '#' raises, 'b' lowers
// ("Eb3", "F#4", "Cb4" = 59). Plain numbers are note numbers. False when
// the text is neither.
bool parseNoteName(const std::string& text, int32_t& note);
