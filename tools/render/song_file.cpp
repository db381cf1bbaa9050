/*
 * Reads a song image from disk within SONG_IMAGE_MAX_BYTES and runs the image checker over it,
 * turning each warning line into "path: warning: ..." before the pass or fail is decided.
 * describeSong parses an image into the counts shown by --info.
 */
#include "song_file.h"

#include "input_file.h"
#include "song/song_image.h"
#include "song/song_image_file.h"

bool readSongFile(const std::string& path, std::vector<uint8_t>& image, PathStatus& status, std::string& error,
                  std::string& warnings) {
    if (!readInputFile(path, SONG_IMAGE_MAX_BYTES, "a song image", image, status, error)) return false;
    SongImageCheck check = checkSongImage(image.data(), image.size());
    size_t start = 0;
    // Each newline-separated line of the checker's warnings becomes its own prefixed line.
    while (start < check.warnings.size()) {
        size_t end = check.warnings.find('\n', start);
        warnings += path + ": warning: " + check.warnings.substr(start, end - start) + "\n";
        start = end + 1;
    }
    // Warnings are kept in warnings even when the image is refused.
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
    // A parse failure yields a shape with only bytes set; every other field stays zero.
    if (!file.parse(image.data(), image.size(), error)) return shape;
    shape.instruments = uint32_t(file.instruments.size());
    shape.tempo = file.tempo;
    shape.rowDuration = songRowDuration(shape.tempo);
    shape.lastRow = file.lastRow();
    shape.lowestNote = 0xFFFFFFFFu;
    for (const SongImageInstrument& instrument : file.instruments) {
        shape.eventCounts.push_back(uint32_t(instrument.events.size()));
        for (const SongImageEvent& e : instrument.events) {
            // Events whose note is 0 carry no note and are left out of the range.
            if (e.note == 0) continue;
            if (e.note < shape.lowestNote) shape.lowestNote = e.note;
            if (e.note > shape.highestNote) shape.highestNote = e.note;
        }
    }
    // With no note at all, lowestNote leaves its sentinel and both bounds end as 0.
    if (shape.lowestNote == 0xFFFFFFFFu) shape.lowestNote = 0;
    return shape;
}
