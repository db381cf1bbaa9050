// Reads a song image least significant bit first, bytes in order, from a
// private copy of the image. Reads past the end yield zero bits.
#pragma once
#include <cstdint>

#include "song/event_list.h"

struct BitReader {
    EventList buffer;  // element size 1: the reader's copy of the image
    uint32_t byteIndex;
    uint32_t bitIndex;  // 8: the current byte is used up
    uint8_t currentByte;

    // Copies the image; false when the heap refused the copy.
    bool init(const uint8_t* image, uint32_t bytes);
    uint32_t readBit();
    uint32_t readBits(uint32_t n);
    uint32_t readU8() { return readBits(8); }
    uint32_t readU16() { return readBits(16); }
    uint32_t readU32() { return readBits(32); }
    void release() { buffer.release(); }
};
