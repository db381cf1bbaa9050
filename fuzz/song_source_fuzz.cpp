// Song source texts from anywhere through the piece compiler's core (parse,
// expand, count check, image). Every refusal must say why, and every image
// it writes must pass the image check without a warning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "piece_events.h"
#include "piece_compiler.h"
#include "song/song_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> image;
    std::string error;
    if (!compilePiece(text, "fuzz.song", image, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    SongImageCheck check = checkSongImage(image.data(), image.size());
    if (!check.ok || !check.warnings.empty()) __builtin_trap();
    return 0;
}
