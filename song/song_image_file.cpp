/*
 * Converts between checked image bytes and the SongImageFile record. parse relies on
 * checkSongImage to bound every offset, then turns each instrument's row deltas, notes and
 * velocities into events with absolute rows. write checks the whole record against the format's
 * limits before it emits any byte, then writes the header, the tags, the parameters and each
 * instrument's event blocks in layout order.
 */
#include "song/song_image_file.h"

#include "song/song_image.h"

static void putLe16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

static void putLe32(std::vector<uint8_t>& out, uint32_t value) {
    // The low half goes first, so the value comes out in little-endian byte order.
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

bool SongImageFile::parse(const uint8_t* bytes, uint64_t size, std::string& error, std::string* warnings) {
    SongImageCheck check = checkSongImage(bytes, size);
    if (warnings) *warnings = check.warnings;
    if (!check.ok) {
        error = check.error;
        return false;
    }
    uint32_t count = songImageLe16(bytes);
    tempo = uint16_t(songImageLe16(bytes + 2));
    // assign drops the instruments from any earlier parse, so the record holds only these bytes.
    instruments.assign(count, SongImageInstrument());
    const uint8_t* events = bytes + songImageEventsOffset(count);
    for (uint32_t i = 0; i < count; ++i) {
        SongImageInstrument& instrument = instruments[i];
        const uint8_t* params = bytes + songImageParamsOffset(count, i);
        for (uint32_t k = 0; k < PARAM_COUNT; ++k) instrument.params[k] = params[k];
        uint32_t n = songImageLe16(bytes + songImageCountOffset(i));
        instrument.events.resize(n);
        uint32_t row = 0;
        for (uint32_t j = 0; j < n; ++j) {
            row += songImageLe16(events + 2 * j);
            // Each instrument's block is 4n bytes: n 2-byte deltas, then n notes at offset 2n,
            // then n velocities at 3n. For n = 3, the notes start at byte 6 and the velocities at
            // byte 9.
            instrument.events[j] = {row, events[2 * n + j], events[3 * n + j]};
        }
        events += 4 * uint64_t(n);
    }
    return true;
}

bool SongImageFile::write(std::vector<uint8_t>& bytes, std::string& error) const {
    bytes.clear();
    uint32_t count = uint32_t(instruments.size());
    // The vector's size is compared before it is narrowed, so a size too large for 32 bits cannot
    // slip under the limit.
    if (instruments.size() > MAX_INSTRUMENTS) {
        error = std::to_string(instruments.size()) + " instruments, at most 32 fit a song image";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<SongImageEvent>& events = instruments[i].events;
        if (events.size() > SONG_IMAGE_MAX_EVENTS) {
            error = "instrument " + std::to_string(i) + " has " + std::to_string(events.size()) +
                    " events, at most 65535 fit";
            return false;
        }
        uint32_t previous = 0;
        for (const SongImageEvent& e : events) {
            // Only differences are stored, so rows must not fall and each gap must fit 16 bits.
            // Rows 10 then 70000 fail because the step is 69990.
            if (e.row < previous || e.row - previous > SONG_IMAGE_MAX_EVENTS) {
                error = "instrument " + std::to_string(i) + " goes from row " + std::to_string(previous) +
                        " to row " + std::to_string(e.row) + "; a step is 0 to 65535 rows";
                return false;
            }
            previous = e.row;
        }
    }
    // Nothing is written until every check has passed, so a failed write leaves bytes empty.
    putLe16(bytes, count);
    putLe16(bytes, tempo);
    for (const SongImageInstrument& instrument : instruments) putLe16(bytes, uint32_t(instrument.events.size()));
    putLe32(bytes, SONG_TAG_INST);
    for (const SongImageInstrument& instrument : instruments) {
        bytes.insert(bytes.end(), instrument.params, instrument.params + PARAM_COUNT);
    }
    putLe32(bytes, SONG_TAG_SONG);
    for (const SongImageInstrument& instrument : instruments) {
        uint32_t previous = 0;
        for (const SongImageEvent& e : instrument.events) {
            putLe16(bytes, e.row - previous);
            previous = e.row;
        }
        for (const SongImageEvent& e : instrument.events) bytes.push_back(e.note);
        for (const SongImageEvent& e : instrument.events) bytes.push_back(e.velocity);
    }
    putLe32(bytes, SONG_TAG_ENDS);
    return true;
}

uint32_t SongImageFile::lastRow() const {
    uint32_t last = 0;
    for (const SongImageInstrument& instrument : instruments) {
        if (!instrument.events.empty() && instrument.events.back().row > last) last = instrument.events.back().row;
    }
    return last;
}
