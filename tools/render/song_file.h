// Reads a song image from a file and checks it before anything loads it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

// False with one line in error ("song.bin: truncated: ..."); warnings get
// one line per tolerated oddity, each starting with the file name. status
// is the file's, for refusing it as an output.
bool readSongFile(const std::string& path, std::vector<uint8_t>& image, PathStatus& status, std::string& error,
                  std::string& warnings);

// The shape of a checked image, for --info and the default render length.
struct SongShape {
    uint32_t instruments;
    uint32_t tempo;
    float rowDuration;  // seconds, as the loader computes it
    std::vector<uint32_t> eventCounts;
    uint32_t lowestNote, highestNote;  // over events with a note; 0 when none
    uint32_t lastRow;
    uint64_t bytes;
};

SongShape describeSong(const std::vector<uint8_t>& image);
