#include "support/song_builder.h"

#include <gtest/gtest.h>

#include <string>

std::vector<uint8_t> buildSongImage(uint16_t tempo, const std::vector<ImageInstrument>& instruments) {
    SongImageFile file;
    file.tempo = tempo;
    file.instruments = instruments;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!file.write(bytes, error)) ADD_FAILURE() << "the test song does not fit the format: " << error;
    return bytes;
}
