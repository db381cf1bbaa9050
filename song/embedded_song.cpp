// The piece the build embeds, as the player loads it. Kept apart from the
// loader so that a program that loads only the images it is handed (the
// piece compiler, which makes the piece) links the loader without one.
#include "song/song_image.h"
#include "synth/synth.h"

void Synth::loadSong() { loadSong(SONG_IMAGE, SONG_IMAGE_BYTES); }
