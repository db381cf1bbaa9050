#include "song_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "song/song_image.h"
#include "song/song_image_file.h"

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

SongShape describeSong(const std::vector<uint8_t>& image) {
    SongShape shape = {};
    shape.bytes = image.size();
    SongImageFile file;
    std::string error;
    if (!file.parse(image.data(), image.size(), error)) return shape;
    shape.instruments = uint32_t(file.instruments.size());
    shape.tempo = file.tempo;
    shape.rowDuration = 1.0f / (float(shape.tempo * 4) * 0.0166666675f);
    shape.lastRow = file.lastRow();
    shape.lowestNote = 0xFFFFFFFFu;
    for (const SongImageInstrument& instrument : file.instruments) {
        shape.eventCounts.push_back(uint32_t(instrument.events.size()));
        for (const SongImageEvent& e : instrument.events) {
            if (e.note == 0) continue;
            if (e.note < shape.lowestNote) shape.lowestNote = e.note;
            if (e.note > shape.highestNote) shape.highestNote = e.note;
        }
    }
    if (shape.lowestNote == 0xFFFFFFFFu) shape.lowestNote = 0;
    return shape;
}
