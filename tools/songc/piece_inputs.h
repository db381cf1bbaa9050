// Every file a piece's source reads: the source, its MIDI files and the
// presets its instruments start from. The depfile names them, and the
// render tool's --watch follows them.
#pragma once
#include <string>
#include <vector>

#include "piece_source.h"

std::vector<std::string> pieceInputFiles(const PieceSource& source);
