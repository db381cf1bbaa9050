// quillmoor-figures: the speed figures of the engine, repeatable by anyone.
// Renders the embedded piece or the voicemark song several times and prints
// the median real-time factor, the 99.9th percentile and the slowest block
// time after the first second, and a checksum of every sample produced
// (the same on every path and thread count, or something is wrong).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "figures/voicemark_song.h"
#include "platform/tick.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "synth/synth.h"

namespace {

const char* const USAGE =
    "usage: quillmoor-figures [--song piece|voicemark] [--seconds S] [--runs N] [--threads N]\n"
    "                         [--save-voicemark FILE] [--help]";
const char* const HELP_TEXT =
    "Renders a song as the render tool does, without writing it, and prints speed figures:\n"
    "the median real-time factor over the runs (also per second of processor time, which\n"
    "other programs on the machine disturb less), the 99.9th percentile and the slowest block\n"
    "after the first second, and a checksum of the samples.\n"
    "\n"
    "  --song NAME            piece (the embedded piece, default) or voicemark\n"
    "  --seconds S            seconds of sound per run (default: 177 for the piece,\n"
    "                         30 for the voicemark)\n"
    "  --runs N               renders to take the median of (default 5)\n"
    "  --threads N            render threads (default 1)\n"
    "  --save-voicemark FILE  write the voicemark song image and exit\n"
    "  --help\n";

const float MASTER_VOLUME = 0.4f;  // the player's
const uint32_t TICK = 1000;
// Blocks in the first second, rounded up: 44,611 / 512 gives 87; these are left out of the
// block-time figures.
const uint32_t BLOCKS_PER_SECOND = (SAMPLE_RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES;

// One synth serves every run; renderOnce loads it fresh and empties it again each time.
Synth synth;

struct Run {
    double realTimeFactor;
    double cpuFactor;  // sound seconds per second of processor time, all threads
    double percentile999Us;
    double slowestUs;
    uint64_t checksum;
};

// FNV-1a over 64-bit words of the samples (count a multiple of four): a
// byte at a time cost the benchmark nearly 2 % of the engine's time.
uint64_t fnv1a(uint64_t hash, const int16_t* samples, uint32_t count) {
    // Four 16-bit samples make one word, and the multiplier is the 64-bit FNV prime; a block's
    // 1,024 samples are 256 words.
    for (uint32_t i = 0; i < count; i += 4) {
        uint64_t word;
        std::memcpy(&word, samples + i, sizeof word);
        hash = (hash ^ word) * 1099511628211ull;
    }
    return hash;
}

using Clock = std::chrono::steady_clock;

Run renderOnce(const std::vector<uint8_t>& image, uint64_t blocks, uint32_t threads) {
    // Every run starts from the same pinned tick and a newly loaded song, so the runs are expected
    // to produce the same samples and their checksums can be compared.
    pinTickCount(TICK);
    for (EventList& list : synth.eventLists) list.init(sizeof(NoteEvent));
    synth.init();
    synth.masterVolume = MASTER_VOLUME;
    synth.loadSong(image.data(), uint32_t(image.size()));
    synth.setRenderThreads(threads);
    synth.play();

    // A block's time is the time since the one before it was handed over:
    // with several threads the instruments run ahead of the mix.
    struct Sink {
        std::vector<double> blockUs;
        // The 64-bit FNV offset basis.
        uint64_t checksum = 14695981039346656037ull;
        Clock::time_point last;
        // Called once per block with its samples: records the time since the previous block and
        // folds the block's 2 × 512 samples into the checksum.
        static bool take(void* context, const int16_t* pcm, StereoBuffer) {
            Sink& sink = *static_cast<Sink*>(context);
            Clock::time_point now = Clock::now();
            sink.blockUs.push_back(std::chrono::duration<double, std::micro>(now - sink.last).count());
            sink.last = now;
            sink.checksum = fnv1a(sink.checksum, pcm, 2 * BLOCK_FRAMES);
            return true;
        }
    } sink;
    // Reserved up front so that growing the vector does not land inside a block's time.
    sink.blockUs.reserve(blocks);
    std::clock_t cpuStart = std::clock();
    Clock::time_point start = Clock::now();
    // The first block's time is measured from the start of the render.
    sink.last = start;
    synth.renderBlocks(blocks, Sink::take, &sink);
    std::vector<double>& blockUs = sink.blockUs;
    const uint64_t checksum = sink.checksum;
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // Undoing the setup leaves the shared synth ready for the next run's load.
    synth.setRenderThreads(1);
    synth.clearInstruments();
    for (EventList& list : synth.eventLists) list.release();
    unpinTickCount();

    Run run = {};
    // Sound seconds over wall seconds: 15,246 blocks are about 177.0 s of sound, so a 1.77 s
    // render gives about 100.
    run.realTimeFactor = double(blocks) * BLOCK_FRAMES / SAMPLE_RATE / wall;
    run.cpuFactor = double(blocks) * BLOCK_FRAMES / SAMPLE_RATE / cpu;
    run.checksum = checksum;
    // The first second of blocks is dropped; if there are no more blocks than that, the percentile
    // and slowest fields stay zero.
    std::vector<double> settled(blockUs.begin() + std::min<uint64_t>(BLOCKS_PER_SECOND, blocks),
                                blockUs.end());
    if (!settled.empty()) {
        std::sort(settled.begin(), settled.end());
        // Nearest rank, rounded: 15,159 settled blocks give 0.999 × 15,158 + 0.5 = 15,143.3, so
        // index 15,143, with 15 slower blocks above it.
        size_t rank = size_t(0.999 * double(settled.size() - 1) + 0.5);
        run.percentile999Us = settled[rank];
        run.slowestUs = settled.back();
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // An even count averages the middle two: four runs give the mean of the second and third.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

bool parseCount(const char* text, uint64_t* value) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the value, so a leading one is refused; trailing
    // text, no digits or an out-of-range value fail as well.
    if (errno || end == text || *end || text[0] == '-') return false;
    *value = v;
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "quillmoor-figures: %s\n%s\n", message.c_str(), USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string song = "piece", savePath;
    double seconds = 0;
    uint64_t runs = 5, threads = 1;
    // Each option that takes a value needs one after it; without it the option falls through to
    // the unknown-or-incomplete error.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help") {
            std::printf("%s\n\n%s", USAGE, HELP_TEXT);
            return 0;
        } else if (arg == "--song" && hasValue) {
            song = argv[++i];
            if (song != "piece" && song != "voicemark") return usageError("unknown song: " + song);
        } else if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // The negated comparison also refuses NaN, and 0 is refused, so a 0 later means no
            // --seconds was given.
            if (*end || !(seconds > 0 && seconds < 1e6)) return usageError("bad --seconds");
        } else if (arg == "--runs" && hasValue) {
            if (!parseCount(argv[++i], &runs) || runs < 1 || runs > 1000) return usageError("bad --runs");
        } else if (arg == "--threads" && hasValue) {
            if (!parseCount(argv[++i], &threads) || threads < 1 || threads > MAX_INSTRUMENTS) {
                return usageError("bad --threads");
            }
        } else if (arg == "--save-voicemark" && hasValue) {
            savePath = argv[++i];
        } else {
            return usageError("unknown or incomplete argument: " + arg);
        }
    }

    std::vector<uint8_t> image;
    // Saving writes the voicemark image whatever --song says.
    if (song == "voicemark" || !savePath.empty()) {
        image = buildVoicemarkImage();
    } else {
        image.assign(SONG_IMAGE, SONG_IMAGE + SONG_IMAGE_BYTES);
    }
    if (!savePath.empty()) {
        FILE* file = std::fopen(savePath.c_str(), "wb");
        bool ok = file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // fclose runs whenever the file opened, even after a short write, and its failure counts
        // as a write failure too.
        ok = file && std::fclose(file) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "quillmoor-figures: %s: cannot write\n", savePath.c_str());
            return 1;
        }
        return 0;
    }
    if (seconds == 0) seconds = song == "piece" ? 177.0 : double(VOICEMARK_SECONDS);
    // Rounded up to whole blocks: 177 s is 15,245.5 blocks, so 15,246; the 0.999999 keeps an exact
    // count from gaining a block.
    uint64_t blocks = uint64_t(seconds * SAMPLE_RATE / BLOCK_FRAMES + 0.999999);

    std::vector<double> factors, cpuFactors, percentiles;
    double slowest = 0;
    uint64_t checksum = 0;
    for (uint64_t r = 0; r < runs; ++r) {
        Run run = renderOnce(image, blocks, uint32_t(threads));
        std::printf("run %llu: %.2fx real time (%.2fx per processor second), p99.9 block %.0f us, "
                    "slowest %.0f us\n",
                    (unsigned long long)(r + 1), run.realTimeFactor, run.cpuFactor,
                    run.percentile999Us, run.slowestUs);
        // Flushed so that each run's line shows before the next run begins, even when output is
        // piped.
        std::fflush(stdout);
        // Every run must match the first one's checksum; a mismatch ends the program with 1 before
        // any summary is printed.
        if (r > 0 && run.checksum != checksum) {
            std::fprintf(stderr, "quillmoor-figures: run %llu produced different samples\n",
                         (unsigned long long)(r + 1));
            return 1;
        }
        checksum = run.checksum;
        factors.push_back(run.realTimeFactor);
        cpuFactors.push_back(run.cpuFactor);
        percentiles.push_back(run.percentile999Us);
        // The slowest block is the worst over all runs, while the other figures are medians.
        slowest = std::max(slowest, run.slowestUs);
    }
    std::printf("song %s, %.1f s, %llu thread(s), %llu run(s)\n", song.c_str(), seconds,
                (unsigned long long)threads, (unsigned long long)runs);
    std::printf("median real-time factor: %.2f\n", median(factors));
    std::printf("median real-time factor per processor second: %.2f\n", median(cpuFactors));
    std::printf("median p99.9 block time after the first second: %.0f us\n", median(percentiles));
    std::printf("slowest block after the first second: %.0f us\n", slowest);
    std::printf("checksum: %016llx\n", (unsigned long long)checksum);
    return 0;
}
