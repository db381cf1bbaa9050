// quillmoor-live-figures: how soon a changed song is ready to take over.
// For the embedded piece, its instruments twice over (32) and the
// 32-instrument voicemark song, at bars 10, 40 and the last: the time a
// start at the bar takes (every instrument rendered from the start, as
// --from does), and the time from a changed image to a switch ready at
// that bar when one instrument's parameter changed and when every
// instrument's did (only those are rendered forward; loading and printing
// the new song included).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures/voicemark_song.h"
#include "platform/tick.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "song/song_image_file.h"
#include "synth/param_id.h"
#include "synth/song_switch.h"
#include "synth/synth.h"

namespace {

const float MASTER_VOLUME = 0.4f;
const uint32_t TICK = 1000;
const uint32_t ROWS_PER_BAR = 16;  // an image's bars
const uint32_t LAST_BAR = ~0u;
// --check: a one-instrument change to the piece at bar 40 must be ready in
// under this share of the time a start at bar 40 takes.
const double MOST_SHARE = 0.1;
using Clock = std::chrono::steady_clock;

Synth synth;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void load(const std::vector<uint8_t>& image) {
    for (EventList& list : synth.eventLists) list.init(sizeof(NoteEvent));
    synth.init();
    synth.masterVolume = MASTER_VOLUME;
    synth.loadSong(image.data(), uint32_t(image.size()));
}

void unload() {
    synth.clearInstruments();
    for (EventList& list : synth.eventLists) list.release();
}

// The block whose window holds the time, as a start there finds it.
uint64_t blockHolding(float time) {
    const float duration = float(BLOCK_FRAMES) / float(SAMPLE_RATE);
    float clock = 0.0f;
    uint64_t block = 0;
    while (clock + duration <= time) {
        clock = clock + duration;
        block += 1;
    }
    return block;
}

// Every instrument rendered from the start to the block, one thread.
double preRoll(const std::vector<uint8_t>& image, uint64_t blocks) {
    const Clock::time_point start = Clock::now();
    load(image);
    synth.play();
    for (uint64_t b = 0; b < blocks; ++b) {
        int16_t* pcm = nullptr;
        synth.renderBlock(&pcm);
    }
    const double seconds = since(start);
    unload();
    return seconds;
}

// From the changed image to a switch ready at the block.
double switchReady(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, uint64_t blocks,
                   uint32_t threads, uint32_t* changed) {
    load(before);
    SongPrint print;
    settleOpeningEffects(synth, print);
    SongSwitch change;
    const Clock::time_point start = Clock::now();
    change.begin(print, synth.masterVolume, after.data(), uint32_t(after.size()));
    change.renderTo(blocks, threads);
    const double seconds = since(start);
    *changed = change.changedCount;
    change.release();
    unload();
    return seconds;
}

std::vector<uint8_t> withVolumes(const std::vector<uint8_t>& image, bool every) {
    SongImageFile file;
    std::string error;
    if (!file.parse(image.data(), image.size(), error)) {
        std::fprintf(stderr, "quillmoor-live-figures: %s\n", error.c_str());
        std::exit(1);
    }
    for (size_t i = 0; i < file.instruments.size() && (every || i == 0); ++i) {
        uint8_t& volume = file.instruments[i].params[VOLUME];
        volume = uint8_t(volume > 0 ? volume - 1 : 1);
    }
    std::vector<uint8_t> bytes;
    file.write(bytes, error);
    return bytes;
}

// The piece's instruments twice over, notes and all: 32 instruments.
std::vector<uint8_t> doubled(const std::vector<uint8_t>& image) {
    SongImageFile file;
    std::string error;
    file.parse(image.data(), image.size(), error);
    const size_t count = file.instruments.size();
    for (size_t i = 0; i < count && file.instruments.size() < MAX_INSTRUMENTS; ++i) {
        file.instruments.push_back(file.instruments[i]);
    }
    std::vector<uint8_t> bytes;
    file.write(bytes, error);
    return bytes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Prints the table; returns the largest share of a pre-roll that a
// one-instrument change took.
double figures(const char* name, const std::vector<uint8_t>& image, const std::vector<uint32_t>& bars, uint32_t runs,
               uint32_t threads) {
    SongImageFile file;
    std::string error;
    file.parse(image.data(), image.size(), error);
    uint32_t lastRow = 0;
    for (const SongImageInstrument& instrument : file.instruments) {
        uint32_t row = 0;
        for (const SongImageEvent& event : instrument.events) row = event.row > row ? event.row : row;
        lastRow = row > lastRow ? row : lastRow;
    }
    const float rowDuration = 1.0f / (float(file.tempo * 4) * 0.0166666675f);
    const uint32_t lastBar = lastRow / ROWS_PER_BAR;
    const std::vector<uint8_t> one = withVolumes(image, false);
    const std::vector<uint8_t> every = withVolumes(image, true);
    std::printf("== %s: %zu instruments, last bar %u, %u thread(s) rendering forward, median of %u\n", name,
                file.instruments.size(), lastBar, threads, runs);
    std::printf("%8s %8s %14s %16s %8s %18s\n", "bar", "blocks", "pre-roll (ms)", "one changed (ms)", "share",
                "every changed (ms)");
    double largestShare = 0.0;
    for (uint32_t bar : bars) {
        if (bar == LAST_BAR) bar = lastBar;
        if (bar > lastBar) continue;
        const uint64_t blocks = blockHolding(float(bar * ROWS_PER_BAR) * rowDuration);
        std::vector<double> full, single, all;
        uint32_t changedOne = 0, changedAll = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            full.push_back(preRoll(image, blocks));
            single.push_back(switchReady(image, one, blocks, threads, &changedOne));
            all.push_back(switchReady(image, every, blocks, threads, &changedAll));
        }
        std::printf("%8u %8llu %14.1f %13.1f (%u) %7.3f %15.1f (%u)\n", bar, (unsigned long long)blocks,
                    1e3 * median(full), 1e3 * median(single), changedOne, median(single) / median(full),
                    1e3 * median(all), changedAll);
        largestShare = std::max(largestShare, median(single) / median(full));
    }
    return largestShare;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t runs = 3, threads = 1;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = uint32_t(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = uint32_t(std::max(1, std::atoi(argv[++i])));
        } else if (arg == "--check") {
            checkOnly = true;
        } else {
            std::printf("usage: quillmoor-live-figures [--runs N] [--threads N] [--check]\n");
            return arg == "--help" ? 0 : 2;
        }
    }
    pinTickCount(TICK);
    const std::vector<uint8_t> piece(SONG_IMAGE, SONG_IMAGE + SONG_IMAGE_BYTES);
    if (checkOnly) {
        const double share = figures("the piece", piece, {40}, 1, 1);
        if (share < MOST_SHARE) return 0;
        std::printf("a one-instrument change took %.3f of a pre-roll's time, not under %.1f\n", share, MOST_SHARE);
        return 1;
    }
    figures("the piece", piece, {10, 40, LAST_BAR}, runs, threads);
    figures("the piece's instruments twice", doubled(piece), {10, 40, LAST_BAR}, runs, threads);
    figures("the voicemark song", buildVoicemarkImage(), {10, 40, LAST_BAR}, runs, threads);
    return 0;
}
