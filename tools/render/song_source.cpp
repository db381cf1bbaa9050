/*
 * Decides by file name whether the input is a text source to compile or an image to read, and
 * returns the image either way.
 */
#include "song_source.h"

#include <string>

#include "input_file.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "song_file.h"

bool isPieceSource(const std::string& path) {
    const std::string extension = ".song";
    // The name must be longer than ".song" and end in it exactly, with case counting, so "X.SONG"
    // is read as an image.
    return path.size() > extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

bool readSongInput(const std::string& path, std::vector<uint8_t>& image, PathStatus& status, std::string& error,
                   std::string& warnings, PieceLayout* layout) {
    if (!isPieceSource(path)) return readSongFile(path, image, status, error, warnings);
    std::vector<uint8_t> bytes;
    // Sources have their own size limit, PIECE_SOURCE_MAX_BYTES.
    if (!readInputFile(path, PIECE_SOURCE_MAX_BYTES, "a song source", bytes, status, error)) return false;
    std::string text(bytes.begin(), bytes.end());
    // The compiler's messages and warnings already start with "file:line:".
    return compilePiece(text, path, image, error, &warnings, layout);
}
