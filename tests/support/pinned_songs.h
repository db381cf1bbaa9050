// The small songs behind the pinned renders, made by code: together they
// reach every parameter, effect and mode. Each is rendered at
// PINNED_SONG_TICK for its number of blocks; the checksum is the SHA-256 of
// that render's 16-bit samples.
#pragma once
#include <cstdint>
#include <vector>

#include "support/song_builder.h"

const uint32_t PINNED_SONG_TICK = 4321;

struct PinnedSong {
    const char* name;
    std::vector<ImageInstrument> (*build)();
    uint16_t tempo;
    uint32_t blocks;
    const char* checksum;
};

extern const std::vector<PinnedSong> PINNED_SONGS;
