// The song to render: a song image file as it is, or a piece's text source
// (a name ending in ".song") compiled on the fly into the image the piece
// compiler would write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"
#include "piece_events.h"
#include "piece_compiler.h"

// True when the path names a text source rather than an image.
bool isPieceSource(const std::string& path);
// False with one line in error ("piece.song:12: what is wrong"); warnings
// get one line per tolerated oddity. status is the file's, for refusing it
// as an output. A source also fills in layout (its bars and instrument
// names); an image leaves it empty.
bool readSongInput(const std::string& path, std::vector<uint8_t>& image, PathStatus& status, std::string& error,
                   std::string& warnings, PieceLayout* layout = nullptr);
