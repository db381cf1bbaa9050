// quillmoor-plugin-automation: what automation costs the plugin's run().
// Each of the piece's sounds, its polyphony raised to 16 and 16 notes held,
// plays through the lilv test host in cycles of 256 frames, once with the
// ports still and once with ten ports moved a byte every cycle, as a host
// that automates a few knobs does. It prints run()'s processor time per cycle (this thread's, so
// the figure holds on a busy machine) at the 99th and 99.9th percentiles and
// at worst, against the cycle's own length (5.8 ms).
//
//   quillmoor-plugin-automation [SECONDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/port_layout.h"
#include "synth/param_id.h"
#include "tests/plugin/plugin_fixture.h"

static const uint32_t CYCLE_FRAMES = 256;

// Ports across the voice and the effects: the spectrum (its wavetables),
// the oscillator, both filters, an LFO and two effects.
static const uint32_t AUTOMATED[] = {VOLUME,       SPECTRUM_HARMONICS, SPECTRUM_BANDWIDTH, OSC_DETUNE,
                                     UNISON_SPREAD, LP_CUTOFF,          LP_RESONANCE,       LFO1_RATE,
                                     DELAY_FEEDBACK, REVERB_WET};

struct Percentiles {
    double p99, p999, worst;  // milliseconds
};

static Percentiles percentilesOf(std::vector<uint64_t> nanoseconds) {
    std::sort(nanoseconds.begin(), nanoseconds.end());
    auto at = [&](double fraction) {
        size_t index = size_t(fraction * double(nanoseconds.size() - 1) + 0.5);
        return double(nanoseconds[index]) * 1e-6;
    };
    return {at(0.99), at(0.999), at(1.0)};
}

// A byte that walks up and down between 10 and 90, one step a cycle, each
// port from its own start so that they do not move together.
static float automatedByte(uint64_t cycle, uint32_t port) {
    uint64_t step = (cycle + port * 17) % 160;
    return float(10 + (step < 80 ? step : 160 - step));
}

static Percentiles measure(TestWorld& world, std::vector<uint8_t> bytes, uint64_t frames, bool automate) {
    bytes[POLYPHONY] = 100;
    std::vector<MidiMessage> notes;
    for (uint32_t n = 0; n < 16; ++n) notes.push_back({0, {0x90, uint8_t(48 + n), 100}});
    uint32_t ports[sizeof AUTOMATED / sizeof AUTOMATED[0]];
    for (uint32_t k = 0; k < sizeof AUTOMATED / sizeof AUTOMATED[0]; ++k) ports[k] = uint32_t(portOfParam(AUTOMATED[k]));
    auto plugin = startInstance(world, 1000, bytes);
    std::vector<uint64_t> times;
    times.reserve(size_t(frames / CYCLE_FRAMES + 1));
    for (uint64_t cycle = 0; plugin->streamFrame < frames; ++cycle) {
        if (automate) {
            for (uint32_t k = 0; k < sizeof AUTOMATED / sizeof AUTOMATED[0]; ++k) {
                plugin->controls[ports[k]] = automatedByte(cycle, k);
            }
        }
        plugin->run(CYCLE_FRAMES, notes);
        times.push_back(plugin->lastRunNanoseconds);
    }
    plugin->release();
    return percentilesOf(times);
}

int main(int argc, char** argv) {
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: quillmoor-plugin-automation [SECONDS]\n"
                    "Prints the plugin's run() time per 256-frame cycle for each piece sound,\n"
                    "16 notes held, with the ports still and with ten ports automated (default: 30 s).\n");
        return 0;
    }
    double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "quillmoor-plugin-automation: SECONDS must be a positive number\n");
        return 2;
    }
    TestWorld world;
    std::string error;
    if (!world.load(error)) {
        std::fprintf(stderr, "quillmoor-plugin-automation: %s\n", error.c_str());
        return 1;
    }
    CompiledSong piece;
    if (!compileSong(QUILLMOOR_PIECE_SOURCE, piece)) return 1;
    const uint64_t frames = uint64_t(seconds * 44100.0);
    std::printf("run() per %u-frame cycle (%.2f ms of sound), ms of this thread's processor time\n",
                CYCLE_FRAMES, CYCLE_FRAMES * 1000.0 / 44100.0);
    std::printf("%-8s %-26s   %-26s\n", "", "ports still", "ten ports automated");
    std::printf("%-8s %8s %8s %8s   %8s %8s %8s\n", "sound", "p99", "p99.9", "worst", "p99", "p99.9", "worst");
    for (size_t k = 0; k < piece.names.size(); ++k) {
        Percentiles still = measure(world, piece.params[k], frames, false);
        Percentiles moved = measure(world, piece.params[k], frames, true);
        std::printf("%-8s %8.3f %8.3f %8.3f   %8.3f %8.3f %8.3f\n", piece.names[k].c_str(), still.p99,
                    still.p999, still.worst, moved.p99, moved.p999, moved.worst);
    }
    world.release();
    return 0;
}
