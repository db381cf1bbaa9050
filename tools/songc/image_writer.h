// The writing stage: the song image and its C++ form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "piece_events.h"

// The image: header, "INST", parameter bytes, "SONG", per instrument the
// row deltas, notes and velocities, "ENDS". False when the piece does not
// fit the format (more than 32 instruments, a count or delta above 65535).
bool buildSongImage(const PieceSource& source, const PieceEvents& events, std::vector<uint8_t>& image,
                    std::string& error);

// The image as a C++ source that defines SONG_IMAGE, SONG_IMAGE_BYTES and
// SONG_TITLE (the title byte for byte).
std::string songImageCpp(const std::vector<uint8_t>& image, const std::string& sourceName,
                         const std::string& title);
