// Builds small song images for tests: instruments with parameter bytes and
// events given by row, note and velocity.
#pragma once
#include <cstdint>
#include <vector>

struct ImageEvent {
    uint32_t row;
    uint8_t note;
    uint8_t velocity;
};

struct ImageInstrument {
    uint8_t params[110] = {};
    std::vector<ImageEvent> events;  // in row order
};

// An audible instrument: the oscillator on, envelope 1 shaping its level.
ImageInstrument audibleInstrument();

std::vector<uint8_t> buildSongImage(uint16_t tempo, const std::vector<ImageInstrument>& instruments);
