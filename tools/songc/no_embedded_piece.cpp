// The compiler makes the piece the player embeds, so it embeds none itself.
// The engine it renders with (for "loudness" lines) only loads the images
// it is handed; these are what the engine's embedded-song loader names.
#include "song/song_image.h"

const uint8_t SONG_IMAGE[] = {0};
const uint32_t SONG_IMAGE_BYTES = 0;
const char SONG_TITLE[] = "";
