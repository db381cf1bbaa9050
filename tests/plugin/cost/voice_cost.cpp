// quillmoor_plugin_voice_cost: the plugin's CPU cost per voice, measured
// through the lilv test host. Each of the piece's sounds is played with its
// polyphony raised to 16 voices, once with no note and once with 16 notes
// held; the difference over 16 is one voice's cost.
//
//   quillmoor_plugin_voice_cost [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "synth/param_id.h"
#include "tests/plugin/plugin_fixture.h"

// Processor time of this thread: the figure holds on a busy machine too.
static double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

static double secondsToRun(TestWorld& world, std::vector<uint8_t> bytes, uint32_t notes, uint64_t frames) {
    bytes[POLYPHONY] = 100;
    std::vector<MidiMessage> midi;
    for (uint32_t n = 0; n < notes; ++n) midi.push_back({0, {0x90, uint8_t(48 + n), 100}});
    auto plugin = startInstance(world, 1000, bytes);
    double start = threadSeconds();
    plugin->play(frames, 512, midi);
    double seconds = threadSeconds() - start;
    plugin->release();
    return seconds;
}

int main(int argc, char** argv) {
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: quillmoor_plugin_voice_cost [SECONDS]\n"
                    "Prints each piece sound's CPU time per voice inside the plugin.\n");
        return 0;
    }
    double audioSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(audioSeconds > 0)) {
        std::fprintf(stderr, "quillmoor_plugin_voice_cost: SECONDS must be a positive number\n");
        return 2;
    }
    TestWorld world;
    std::string error;
    if (!world.load(error)) {
        std::fprintf(stderr, "quillmoor_plugin_voice_cost: %s\n", error.c_str());
        return 1;
    }
    CompiledSong piece;
    if (!compileSong(QUILLMOOR_PIECE_SOURCE, piece)) return 1;
    const uint64_t frames = uint64_t(audioSeconds * 44100.0);
    std::printf("%-8s %14s %14s\n", "sound", "us per voice", "% of a core");
    std::printf("%-8s %14s %14s\n", "", "per block", "per voice");
    for (size_t k = 0; k < piece.names.size(); ++k) {
        double idle = secondsToRun(world, piece.params[k], 0, frames);
        double busy = secondsToRun(world, piece.params[k], 16, frames);
        double perVoice = (busy - idle) / 16.0;
        double blocks = double(frames) / 512.0;
        std::printf("%-8s %14.1f %14.3f\n", piece.names[k].c_str(), perVoice / blocks * 1e6,
                    perVoice / audioSeconds * 100.0);
    }
    world.release();
    return 0;
}
