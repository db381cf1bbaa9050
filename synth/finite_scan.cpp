/*
 * Checks blocks against a bound through the kernel table's per-channel check; a stereo block
 * passes only when both channels do.
 */
#include "synth/finite_scan.h"

#include "synth/constants.h"
#include "synth/kernel_table.h"

bool channelWithinBound(const float* samples, uint32_t boundExponent) {
    return kernels().channelWithinBound(samples, boundExponent);
}

bool blockWithinBound(StereoBuffer block, uint32_t boundExponent) {
    return channelWithinBound(block.left, boundExponent) &&
           channelWithinBound(block.right, boundExponent);
}

bool blockIsFinite(StereoBuffer block) { return blockWithinBound(block, NON_FINITE_EXPONENT); }
