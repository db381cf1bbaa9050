// The containment scan: does a block hold only finite samples? One pass of
// integer arithmetic on the bit patterns with no branch per sample, over a
// fixed count, so it vectorises and costs about one read of the block.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

// A sample is infinite or NaN exactly when its exponent field is all ones.
// Adding one to the exponent then carries into the sign bit, which no finite
// sample's exponent reaches; OR-ing the sums keeps any such carry.
const uint32_t FINITE_EXPONENT_MASK = 0x7F800000u;
const uint32_t FINITE_EXPONENT_ONE = 0x00800000u;
const uint32_t FINITE_CARRY_BIT = 0x80000000u;

// BLOCK_FRAMES samples of one channel, in the path in force.
bool channelIsFinite(const float* samples);
// The same, as the compiler vectorises it (four lanes on x86-64), and in
// eight AVX2 lanes.
bool channelIsFinitePlain(const float* samples);
bool channelIsFiniteAvx2(const float* samples);
bool blockIsFinite(StereoBuffer block);
