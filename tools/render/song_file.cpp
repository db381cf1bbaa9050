#include "song_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "song/song_image.h"

// 32 instruments with 65,535 events each need about 8.4 MB.
static const uint64_t LARGEST_SONG_FILE = 16u << 20;

bool readSongFile(const std::string& path, std::vector<uint8_t>& image, std::string& error,
                  std::string& warnings) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    image.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        image.insert(image.end(), chunk, chunk + n);
        if (image.size() > LARGEST_SONG_FILE) {
            std::fclose(file);
            error = path + ": too large for a song image (more than 16 MiB)";
            return false;
        }
    }
    bool readFailed = std::ferror(file);
    std::fclose(file);
    if (readFailed) {
        error = path + ": read failed";
        return false;
    }
    SongImageCheck check = checkSongImage(image.data(), image.size());
    size_t start = 0;
    while (start < check.warnings.size()) {
        size_t end = check.warnings.find('\n', start);
        warnings += path + ": warning: " + check.warnings.substr(start, end - start) + "\n";
        start = end + 1;
    }
    if (!check.ok) {
        error = path + ": " + check.error;
        return false;
    }
    return true;
}

static uint32_t le16(const std::vector<uint8_t>& image, uint64_t offset) {
    return uint32_t(image[offset]) | uint32_t(image[offset + 1]) << 8;
}

SongShape describeSong(const std::vector<uint8_t>& image) {
    SongShape shape = {};
    shape.bytes = image.size();
    shape.instruments = le16(image, 0);
    shape.tempo = le16(image, 2);
    shape.rowDuration = 1.0f / (float(shape.tempo * 4) * 0.0166666675f);
    uint64_t offset = 12 + 112 * uint64_t(shape.instruments);
    shape.lowestNote = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < shape.instruments; ++i) {
        uint32_t n = le16(image, 4 + 2 * i);
        shape.eventCounts.push_back(n);
        uint32_t row = 0;
        for (uint32_t j = 0; j < n; ++j) row += le16(image, offset + 2 * j);
        if (n > 0 && row > shape.lastRow) shape.lastRow = row;
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t note = image[offset + 2 * n + j];
            if (note == 0) continue;
            if (note < shape.lowestNote) shape.lowestNote = note;
            if (note > shape.highestNote) shape.highestNote = note;
        }
        offset += 4 * uint64_t(n);
    }
    if (shape.lowestNote == 0xFFFFFFFFu) shape.lowestNote = 0;
    return shape;
}
