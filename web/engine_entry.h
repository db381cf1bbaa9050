// The engine entry's calls, for the studio's entry that builds on them.
#pragma once
#include <cstdint>

#include "synth/synth.h"

// The one synth of this instance.
Synth& quillmoorSynth();
// A loaded song's length in blocks: to its last event plus ten seconds, as
// the render tool renders a song without a stated length.
uint32_t songLengthBlocks(const Synth& loaded);

extern "C" {
uint8_t* quillmoor_song_buffer(uint32_t bytes);
int quillmoor_start(uint32_t tick);
uint32_t quillmoor_song_blocks();
const int16_t* quillmoor_render_block();
}
