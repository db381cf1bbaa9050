// The containment scan: does a block hold only samples below a bound? One
// pass of integer arithmetic on the bit patterns with no branch per sample,
// a vector at a time (synth/finite_scan_kernel.h), so it costs about one read
// of the block.
// The bound is a power of two given by its biased exponent; the top one,
// 255, lets every finite sample through and stops only infinity and NaN.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

// A sample's magnitude reaches 2^(e - 127) exactly when its exponent field
// is e or more. Adding 256 - e to the exponent field then carries into the
// sign bit, which no sample below the bound reaches (the sum stays under
// 512, so nothing carries out of the word); OR-ing the sums keeps any carry.
const uint32_t FINITE_EXPONENT_MASK = 0x7F800000u;
const uint32_t FINITE_EXPONENT_SHIFT = 23;
const uint32_t FINITE_CARRY_BIT = 0x80000000u;
// Infinity and NaN: the exponent field all ones.
const uint32_t NON_FINITE_EXPONENT = 255;

// What the scan adds to each sample's exponent field for a bound exponent
// of 1 to 255.
inline uint32_t boundCarryAddend(uint32_t boundExponent) {
    return (256u - boundExponent) << FINITE_EXPONENT_SHIFT;
}

// BLOCK_FRAMES samples of one channel: true when every magnitude lies below
// 2^(boundExponent - 127) (and is finite), in the path in force.
bool channelWithinBound(const float* samples, uint32_t boundExponent);
bool blockWithinBound(StereoBuffer block, uint32_t boundExponent);
bool blockIsFinite(StereoBuffer block);
