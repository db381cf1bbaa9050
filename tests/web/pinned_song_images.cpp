// Writes the image of each pinned song into a folder and lists them on
// standard output, one line each: NAME TICK BLOCKS FILE (the renders that
// the pinned checksums are taken of, for engines outside the test program),
// then a few random songs: every parameter byte and note drawn from a
// seeded generator, so that engines are compared far from the tuned songs.
#include <cstdio>
#include <string>
#include <vector>

#include "support/pinned_songs.h"
#include "support/random.h"
#include "support/song_builder.h"

namespace {

const uint32_t RANDOM_SONGS = 4;
const uint32_t RANDOM_SONG_BLOCKS = 400;
const uint32_t RANDOM_INSTRUMENTS = 4;
const uint32_t RANDOM_NOTES = 24;

uint32_t below(Random& random, uint32_t limit) { return random.next() % limit; }

// Instruments of random parameter bytes playing random notes, at tempo 120.
std::vector<uint8_t> randomSongImage(uint32_t seed) {
    Random random = {seed};
    std::vector<ImageInstrument> instruments(RANDOM_INSTRUMENTS);
    for (ImageInstrument& instrument : instruments) {
        for (uint8_t& byte : instrument.params) byte = uint8_t(below(random, 256));
        uint32_t row = 0;
        for (uint32_t n = 0; n < RANDOM_NOTES; ++n) {
            row += below(random, 8);
            instrument.events.push_back({row, uint8_t(24 + below(random, 72)), uint8_t(below(random, 128))});
        }
    }
    return buildSongImage(120, instruments);
}

bool writeImage(const std::string& path, const std::vector<uint8_t>& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (file) ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "pinned_song_images: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: pinned_song_images FOLDER\n");
        return argc == 2 ? 0 : 2;
    }
    for (const PinnedSong& song : PINNED_SONGS) {
        std::string name = song.name;
        for (char& c : name) c = c == ' ' ? '-' : c;
        std::vector<uint8_t> image = buildSongImage(song.tempo, song.build());
        if (!writeImage(std::string(argv[1]) + "/" + name + ".bin", image)) return 1;
        std::printf("%s %u %u %s.bin\n", name.c_str(), PINNED_SONG_TICK, song.blocks, name.c_str());
    }
    for (uint32_t n = 1; n <= RANDOM_SONGS; ++n) {
        const std::string name = "random-" + std::to_string(n);
        if (!writeImage(std::string(argv[1]) + "/" + name + ".bin", randomSongImage(n * 7919))) return 1;
        std::printf("%s %u %u %s.bin\n", name.c_str(), PINNED_SONG_TICK + n, RANDOM_SONG_BLOCKS, name.c_str());
    }
    return 0;
}
