// Writes the image of each pinned song into a folder and lists them on
// standard output, one line each: NAME TICK BLOCKS FILE (the renders that
// the pinned checksums are taken of, for engines outside the test program).
#include <cstdio>
#include <string>
#include <vector>

#include "support/pinned_songs.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: pinned_song_images FOLDER\n");
        return argc == 2 ? 0 : 2;
    }
    for (const PinnedSong& song : PINNED_SONGS) {
        std::string name = song.name;
        for (char& c : name) c = c == ' ' ? '-' : c;
        std::vector<uint8_t> image = buildSongImage(song.tempo, song.build());
        std::string path = std::string(argv[1]) + "/" + name + ".bin";
        FILE* file = std::fopen(path.c_str(), "wb");
        bool ok = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        if (file) ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "pinned_song_images: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %u %u %s.bin\n", name.c_str(), PINNED_SONG_TICK, song.blocks, name.c_str());
    }
    return 0;
}
