// quillmoor-render --play: plays a loaded song through the sound device from
// a bar or a time. Everything before that point is rendered silently, so
// what is heard is what the player would play there, sample for sample with
// a pinned tick. A terminal shows a progress line; the run ends by itself
// after the song's end and its tail, or sooner on Enter or Ctrl-C.
#pragma once
#include <cstdint>
#include <string>

#include "play_start.h"

struct LiveLoop;
struct Synth;
struct SongShape;

// The synth holds the song at master volume, not yet playing; blocks is the
// render's length from the song's start. Returns the exit status (1 with
// one line on standard error when the start lies beyond the end or no
// sound device can be opened). Bars are counted with the source's bars.
// With a live loop (prepared, or null) the song may change, loop and be
// muted as it plays; watching or looping, it plays until stopped.
int playSong(Synth& synth, const SongShape& shape, uint64_t blocks, const PlayStart& start, const BarMap& bars,
             LiveLoop* live = nullptr);
