// The song image's byte layout in one place: where each field sits, and a
// plain record of an image's contents (tempo, each instrument's 110
// parameter bytes and its events by row) that is read from checked bytes
// and written back to them. Tools and tests use this; the player's loader
// reads the embedded image with its own steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "synth/constants.h"

// The largest image the format can hold: 32 instruments of 65,535 events.
const uint64_t SONG_IMAGE_MAX_BYTES = 16 + 112 * uint64_t(MAX_INSTRUMENTS) + 4 * 65535 * uint64_t(MAX_INSTRUMENTS);
const uint32_t SONG_IMAGE_MAX_EVENTS = 65535;  // per instrument, and the largest row delta

// Offsets of the layout, for N instruments.
inline uint64_t songImageCountOffset(uint32_t instrument) { return 4 + 2 * uint64_t(instrument); }
inline uint64_t songImageInstTagOffset(uint32_t count) { return 4 + 2 * uint64_t(count); }
inline uint64_t songImageParamsOffset(uint32_t count, uint32_t instrument) {
    return 8 + 2 * uint64_t(count) + uint64_t(PARAM_COUNT) * instrument;
}
inline uint64_t songImageSongTagOffset(uint32_t count) { return 8 + 112 * uint64_t(count); }
inline uint64_t songImageEventsOffset(uint32_t count) { return 12 + 112 * uint64_t(count); }

inline uint32_t songImageLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t songImageLe32(const uint8_t* p) { return songImageLe16(p) | songImageLe16(p + 2) << 16; }

struct SongImageEvent {
    uint32_t row;  // counted from the start of the song, not from the event before
    uint8_t note;
    uint8_t velocity;  // 0 releases the note
};

struct SongImageInstrument {
    uint8_t params[PARAM_COUNT] = {};
    std::vector<SongImageEvent> events;  // rows never go back
};

struct SongImageFile {
    uint16_t tempo = 0;
    std::vector<SongImageInstrument> instruments;

    // Checks the bytes (checkSongImage) and reads them; false with the
    // check's one-line fault in error. Warnings get the check's lines.
    bool parse(const uint8_t* bytes, uint64_t size, std::string& error, std::string* warnings = nullptr);
    // The image's bytes, tags as written by the format. False with one line
    // in error when the record does not fit the format: more than 32
    // instruments, more than 65,535 events, rows that go back or leap
    // more than 65,535 at once.
    bool write(std::vector<uint8_t>& bytes, std::string& error) const;
    // The row of the last event of any instrument; 0 without events.
    uint32_t lastRow() const;
};
