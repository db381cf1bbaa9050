// The studio embeds no piece: it compiles the piece's source like any
// other (examples/piece.song), so its module carries no image of it.
#include "song/song_image.h"

const uint8_t SONG_IMAGE[1] = {0};
const uint32_t SONG_IMAGE_BYTES = 0;
const char SONG_TITLE[] = "";
