// Builds small song images for tests: instruments with parameter bytes and
// events given by row, note and velocity, written by the image writer.
#pragma once
#include <cstdint>
#include <vector>

#include "song/song_image_file.h"

using ImageEvent = SongImageEvent;
using ImageInstrument = SongImageInstrument;

// An audible instrument: the oscillator on, envelope 1 shaping its level.
ImageInstrument audibleInstrument();

// The image's bytes; a record that does not fit the format fails the
// running test and gives an empty image.
std::vector<uint8_t> buildSongImage(uint16_t tempo, const std::vector<ImageInstrument>& instruments);
