#include "song_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "piece_events.h"
#include "song_file.h"

// The largest piece source anyone writes by hand is a few hundred kilobytes.
static const size_t LARGEST_SOURCE_BYTES = 16u << 20;

bool isPieceSource(const std::string& path) {
    const std::string extension = ".song";
    return path.size() > extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

static bool readText(const std::string& path, std::string& text, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= LARGEST_SOURCE_BYTES)
        text.append(chunk, n);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = path + ": read failed";
    if (text.size() > LARGEST_SOURCE_BYTES) error = path + ": too large for a piece source (more than 16 MiB)";
    return error.empty();
}

bool readSongInput(const std::string& path, std::vector<uint8_t>& image, std::string& error,
                   std::string& warnings) {
    if (!isPieceSource(path)) return readSongFile(path, image, error, warnings);
    std::string text;
    if (!readText(path, text, error)) return false;
    // The compiler's messages already start with "file:line:".
    return compilePiece(text, path, image, error);
}
