// The containment scan: does a block hold only finite samples? One pass of
// integer arithmetic on the bit patterns with no branch per sample, over a
// fixed count, so it vectorises and costs about one read of the block.
#pragma once

#include "synth/stereo_buffer.h"

// BLOCK_FRAMES samples of one channel.
bool channelIsFinite(const float* samples);
bool blockIsFinite(StereoBuffer block);
