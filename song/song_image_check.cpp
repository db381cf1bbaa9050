/*
 * Checks an image in a fixed order: a 4-byte minimum, the instrument limit, the count table's
 * length, then the exact total the counts promise. A fault stops the check with one message. Extra
 * bytes and mismatched tags only add warning lines, and the check still reports ok.
 */
#include <cstdarg>
#include <cstdio>

#include "song/song_image.h"
#include "song/song_image_file.h"

uint64_t songImageLength(uint32_t instrumentCount, uint64_t totalEvents) {
    // With 2 instruments of 3 and 5 events: 12 + 224 = 236, plus 32 gives 268, plus 4 for the end
    // tag gives 272 bytes.
    return songImageEventsOffset(instrumentCount) + 4 * totalEvents + 4;
}

static std::string format(const char* pattern, ...) {
    char text[200];
    va_list arguments;
    va_start(arguments, pattern);
    // vsnprintf cuts a message longer than 199 characters short and still terminates it.
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

SongImageCheck checkSongImage(const uint8_t* image, uint64_t bytes) {
    SongImageCheck result = {false, "", ""};
    if (bytes < 4) {
        result.error = format("truncated: the header needs 4 bytes, the file has %llu",
                              (unsigned long long)bytes);
        return result;
    }
    uint32_t count = songImageLe16(image);
    if (count > MAX_INSTRUMENTS) {
        result.error = format("too many instruments: %u, at most %u", count, MAX_INSTRUMENTS);
        return result;
    }
    // The count table ends where an entry for instrument number count would start: 3 instruments
    // need 4 + 6 = 10 bytes.
    uint64_t headerBytes = songImageCountOffset(count);
    if (bytes < headerBytes) {
        result.error = format("truncated: the header needs %llu bytes, the file has %llu",
                              (unsigned long long)headerBytes, (unsigned long long)bytes);
        return result;
    }
    uint64_t totalEvents = 0;
    for (uint32_t i = 0; i < count; ++i) totalEvents += songImageLe16(image + songImageCountOffset(i));
    uint64_t expected = songImageLength(count, totalEvents);
    if (bytes < expected) {
        result.error = format("truncated: the header promises %llu bytes, the file has %llu",
                              (unsigned long long)expected, (unsigned long long)bytes);
        return result;
    }
    if (bytes > expected) {
        result.warnings += format("%llu byte(s) after the end tag are ignored\n",
                                  (unsigned long long)(bytes - expected));
    }
    struct Tag {
        uint64_t offset;
        uint32_t value;
        const char* name;
    };
    const Tag tags[] = {
        {songImageInstTagOffset(count), SONG_TAG_INST, "INST"},
        {songImageSongTagOffset(count), SONG_TAG_SONG, "SONG"},
        {expected - 4, SONG_TAG_ENDS, "ENDS"},
    };
    // Tags are compared only after the length check, so every offset lies inside the image. A
    // wrong tag adds a warning and is not refused.
    for (const Tag& tag : tags) {
        if (songImageLe32(image + tag.offset) != tag.value) {
            result.warnings += format("the tag at offset %llu is not \"", (unsigned long long)tag.offset) + tag.name +
                               "\"; it is read as if it were\n";
        }
    }
    result.ok = true;
    return result;
}
