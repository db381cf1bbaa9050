// A small SHA-256 (FIPS 180-4) for checksums of whole renders: feed bytes in
// any pieces, then read the digest as 64 lowercase hex digits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
    uint32_t state[8];
    uint8_t pending[64];  // the unfinished 64-byte chunk
    uint64_t length;      // bytes fed so far

    Sha256();
    void add(const void* data, size_t bytes);
    // 16-bit samples as little-endian bytes, whatever the host's byte order.
    void addSamples(const int16_t* samples, size_t count);
    // Pads and finishes; the object is spent afterwards.
    std::string hexDigest();

private:
    void compress(const uint8_t* chunk);
};

std::string sha256Hex(const void* data, size_t bytes);
