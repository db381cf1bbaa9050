/*
 * Copies the image into the reader's own buffer, then yields bits least significant first,
 * fetching the next byte only once the current byte's eight bits are spent.
 */
#include "song/bit_reader.h"

#include "support/memory.h"

bool BitReader::init(const uint8_t* image, uint32_t bytes) {
    buffer.init(1);
    byteIndex = 0;
    bitIndex = 8;
    currentByte = 0;
    if (!buffer.resize(bytes)) return false;
    if (bytes) copyMemory(buffer.data, image, bytes);
    return true;
}

uint32_t BitReader::readBit() {
    if (bitIndex == 8) {
        // A short image reads as zeros instead of running off its end.
        currentByte = byteIndex < buffer.count ? *buffer.at<uint8_t>(byteIndex) : 0;
        byteIndex += 1;
        bitIndex = 0;
    }
    uint32_t bit = (currentByte >> bitIndex) & 1u;
    bitIndex += 1;
    return bit;
}

uint32_t BitReader::readBits(uint32_t n) {
    uint32_t value = 0;
    // The first bit read becomes bit 0, so bits 1, 0, 1 read in turn give 5.
    for (uint32_t i = 0; i < n; ++i) value |= readBit() << i;
    return value;
}
