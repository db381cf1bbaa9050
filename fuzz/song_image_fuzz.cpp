// Song images from anywhere through the check, and those it passes through
// the loader, as the render tool takes them. Nothing is rendered here, so
// that this runs at thousands of inputs a second (render_fuzz.cpp renders).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_synth.h"
#include "song/song_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongImageCheck check = checkSongImage(data, size);
    // Every verdict says why when it refuses, and only then.
    if (check.ok != check.error.empty()) __builtin_trap();
    if (!check.ok) return 0;
    Synth& synth = fuzzSynth();
    synth.loadSong(data, uint32_t(size));
    if (synth.instrumentCount != uint32_t(data[0] | data[1] << 8)) __builtin_trap();
    synth.clearInstruments();
    return 0;
}
