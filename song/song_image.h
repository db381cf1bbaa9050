// The song image format: header (instrument count, tempo, event counts),
// "INST", 110 parameter bytes per instrument, "SONG", per instrument the
// row deltas, notes and velocities, "ENDS". Little-endian throughout.
#pragma once
#include <cstdint>
#include <string>

#include "synth/constants.h"

// The embedded piece, and its title as its source gives it.
extern const uint8_t SONG_IMAGE[];
extern const uint32_t SONG_IMAGE_BYTES;
extern const char SONG_TITLE[];

const uint32_t SONG_TAG_INST = 0x54534E49;  // "INST" read little-endian
const uint32_t SONG_TAG_SONG = 0x474E4F53;  // "SONG"
const uint32_t SONG_TAG_ENDS = 0x53444E45;  // "ENDS"

// A row's length in seconds at a tempo (a row is a quarter beat): the
// loader times the events with it, and the tools find bars with it.
inline float songRowDuration(uint32_t tempo) { return 1.0f / (float(tempo * 4) * 0.0166666675f); }

// 16 + 112 N + 4 * (sum of event counts)
uint64_t songImageLength(uint32_t instrumentCount, uint64_t totalEvents);

// What a check of an untrusted image found.
struct SongImageCheck {
    bool ok;
    std::string error;     // the fault, when not ok ("truncated: ...")
    std::string warnings;  // lines about tolerated oddities (tags, trailing bytes)
};

// A complete header, at most 32 instruments and exactly the length the
// counts promise (bytes after the end tag are tolerated with a warning).
SongImageCheck checkSongImage(const uint8_t* image, uint64_t bytes);
