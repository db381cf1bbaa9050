// Reads a sound file with libsndfile and writes its samples to standard
// output as 16-bit little-endian stereo, so a test can compare an encoded
// render (FLAC) with the raw one byte for byte.
#include <sndfile.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_file_samples FILE > samples.raw\n");
        return 2;
    }
    SF_INFO info = {};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    if (info.channels != 2 || info.samplerate != 44100) {
        std::fprintf(stderr, "%s: %d channels at %d Hz\n", argv[1], info.channels, info.samplerate);
        return 1;
    }
    short frames[2 * 4096];
    sf_count_t got;
    while ((got = sf_readf_short(file, frames, 4096)) > 0) {
        for (sf_count_t i = 0; i < 2 * got; ++i) {
            std::putchar(frames[i] & 0xFF);
            std::putchar((frames[i] >> 8) & 0xFF);
        }
    }
    sf_close(file);
    return 0;
}
