// The last stage: the song image's bytes, and the image as a C++ source.
#include "image_writer.h"

#include <algorithm>
#include <cstdio>

#include "song/song_image_file.h"
#include "source_text.h"

// Checks the limits a song image can hold, then copies each instrument's parameters and events
// into a SongImageFile and lets its write produce the bytes.
bool buildSongImage(const PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                    std::string& error) {
    // The image is cleared first, so a failure caught before writing returns an empty image.
    image.clear();
    uint32_t count = uint32_t(source.instruments.size());
    if (count > MAX_INSTRUMENTS) {
        error = source.fileName + ": " + std::to_string(count) + " instruments, at most 32 fit a song image";
        return false;
    }
    SongImageFile file;
    file.tempo = uint16_t(events.imageTempo);
    file.instruments.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const PieceInstrument& instrument = source.instruments[i];
        const std::vector<PieceEvent>& list = events.perInstrument[i];
        if (list.size() > SONG_IMAGE_MAX_EVENTS) {
            error = sourcePlace(source.fileName, instrument.line, 1) + "instrument '" + instrument.name + "' has " +
                    std::to_string(list.size()) + " events, at most 65535 fit";
            return false;
        }
        uint32_t previous = 0;
        for (const PieceEvent& e : list) {
            // Because previous starts at 0, an instrument's first row is itself a gap: a lone
            // event at row 70000 fails, since 70000 exceeds 65535.
            if (e.row - previous > SONG_IMAGE_MAX_EVENTS) {
                error = sourcePlace(source.fileName, instrument.line, 1) + "instrument '" + instrument.name + "' has a gap of " +
                        std::to_string(e.row - previous) + " rows, at most 65535 fit";
                return false;
            }
            previous = e.row;
        }
        SongImageInstrument& out = file.instruments[i];
        std::copy(instrument.params, instrument.params + PIECE_PARAM_COUNT, out.params);
        for (const PieceEvent& e : list) out.events.push_back({e.row, e.note, e.velocity});
    }
    if (!file.write(image, error)) {
        // The writer's message is given the source file's name in front.
        error = source.fileName + ": " + error;
        return false;
    }
    return true;
}

// A C++ string literal holding the text byte for byte.
static std::string cppStringLiteral(const std::string& text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        // The question mark is escaped so that two of them in a title cannot form a trigraph.
        if (c == '"' || c == '\\' || c == '?') {
            literal += '\\';
            literal += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            literal += char(c);
        } else {
            // Octal escapes always take three digits, so a digit that follows cannot extend the
            // escape: a newline becomes "\012".
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
            literal += octal;
        }
    }
    return literal + "\"";
}

std::string songImageCpp(const std::vector<uint8_t>& image, const std::string& sourceName,
                         const std::string& title) {
    std::string text = "// \"" + title + "\", compiled by quillmoor-songc from " + sourceName +
                       ".\n// Generated at build time: change the source, not this file.\n"
                       "#include \"song/song_image.h\"\n\nconst uint8_t SONG_IMAGE[] = {\n";
    char cell[16];
    for (size_t i = 0; i < image.size(); ++i) {
        // Each line holds 20 bytes, and the first cell of a line is indented four spaces. A
        // 45-byte image gives lines of 20, 20 and 5 bytes, because the next line also breaks after
        // the last byte.
        std::snprintf(cell, sizeof cell, "%s%u,", i % 20 == 0 ? "    " : " ", unsigned(image[i]));
        text += cell;
        if (i % 20 == 19 || i + 1 == image.size()) text += "\n";
    }
    text += "};\nconst uint32_t SONG_IMAGE_BYTES = " + std::to_string(image.size()) + ";\n";
    text += "const char SONG_TITLE[] = " + cppStringLiteral(title) + ";\n";
    return text;
}

