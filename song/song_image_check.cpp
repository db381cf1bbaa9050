#include <cstdarg>
#include <cstdio>

#include "song/song_image.h"

uint64_t songImageLength(uint32_t instrumentCount, uint64_t totalEvents) {
    return 16 + 112 * uint64_t(instrumentCount) + 4 * totalEvents;
}

static uint32_t readLe16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

static uint32_t readLe32(const uint8_t* p) {
    return readLe16(p) | readLe16(p + 2) << 16;
}

static std::string format(const char* pattern, ...) {
    char text[200];
    va_list arguments;
    va_start(arguments, pattern);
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
    uint32_t count = readLe16(image);
    if (count > MAX_INSTRUMENTS) {
        result.error = format("too many instruments: %u, at most %u", count, MAX_INSTRUMENTS);
        return result;
    }
    uint64_t headerBytes = 4 + 2 * uint64_t(count);
    if (bytes < headerBytes) {
        result.error = format("truncated: the header needs %llu bytes, the file has %llu",
                              (unsigned long long)headerBytes, (unsigned long long)bytes);
        return result;
    }
    uint64_t totalEvents = 0;
    for (uint32_t i = 0; i < count; ++i) totalEvents += readLe16(image + 4 + 2 * i);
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
        {4 + 2 * uint64_t(count), SONG_TAG_INST, "INST"},
        {8 + 112 * uint64_t(count), SONG_TAG_SONG, "SONG"},
        {expected - 4, SONG_TAG_ENDS, "ENDS"},
    };
    for (const Tag& tag : tags) {
        if (readLe32(image + tag.offset) != tag.value) {
            result.warnings += format("the tag at offset %llu is not \"", (unsigned long long)tag.offset) + tag.name +
                               "\"; it is read as if it were\n";
        }
    }
    result.ok = true;
    return result;
}
