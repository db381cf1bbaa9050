// quillmoor-soak: renders an hour (or as long as asked) of continuous music
// made by code, through every effect kind, and reports what a long run
// shows and a short test cannot: non-finite events, the peak level, the
// peak memory and the real-time factor. A command, not a test.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "soak_song.h"
#include "song/note_event.h"
#include "synth/instrument.h"
#include "synth/non_finite_log.h"
#include "synth/synth.h"

namespace {

// Rendered length when --seconds is not given: one hour of sound.
const double DEFAULT_SECONDS = 3600.0;
// Upper bound for --seconds, one day; parseOptions refuses anything above it.
const double MAX_SECONDS = 86400.0;
const uint32_t DEFAULT_TICK = 1000;
const double PROGRESS_EVERY_SECONDS = 600.0;  // of sound
// The magnitude of INT16_MIN, so a peak of 32768 reads as 0 dBFS and 16384 as about -6.02 dBFS.
const double FULL_SCALE = 32768.0;

const char* const USAGE = "usage: quillmoor-soak [--seconds S] [--tick N] [--quiet] [--help]";
const char* const HELP_TEXT =
    "Renders S seconds (default 3600) of the embedded piece's instruments playing its notes\n"
    "over and over, each pass transposed, through every effect kind, and reports at the end:\n"
    "non-finite events, the peak level, the peak memory and the real-time factor.\n"
    "\n"
    "  --seconds S  how much sound to render, 1 to 86400 (the song runs to whole passes)\n"
    "  --tick N     the millisecond clock that seeds the voices (default 1000)\n"
    "  --quiet      no progress lines every ten minutes of sound\n"
    "  --help\n"
    "\n"
    "Exit status: 0 when nothing went non-finite, 1 when something did or the song cannot\n"
    "be made, 2 bad usage.\n";

// Each field keeps its default unless its flag appears; a repeated flag keeps its last value.
struct SoakOptions {
    double seconds = DEFAULT_SECONDS;
    uint32_t tick = DEFAULT_TICK;
    bool quiet = false;
    bool help = false;
};

// The token after --seconds or --tick is always taken as its value, even when it starts with
// dashes, so '--seconds --quiet' fails. Returns false with one line in error at the first bad
// argument. --help does not stop the walk, so a later bad argument still fails.
bool parseOptions(int argc, char** argv, SoakOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--seconds" || arg == "--tick") {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            std::string value = argv[++i];
            char* end = nullptr;
            double number = std::strtod(value.c_str(), &end);
            // strtod must consume the whole token and give a finite number, so '30s', an empty
            // value, 'inf' and 'nan' are refused, while '1e3' passes as 1000.
            bool ok = !value.empty() && *end == '\0' && std::isfinite(number);
            if (arg == "--seconds") {
                if (!ok || number < 1.0 || number > MAX_SECONDS) {
                    error =
                        "--seconds wants a number of seconds from 1 to 86400, not '" + value + "'";
                    return false;
                }
                o.seconds = number;
            } else {
                // The tick must be whole and fit a uint32_t; 4294967295 is exact in a double, so
                // the bound test loses nothing.
                if (!ok || number < 0 || number > 4294967295.0 || number != std::floor(number)) {
                    error = "--tick wants a whole number from 0 to 4294967295, not '" + value + "'";
                    return false;
                }
                o.tick = uint32_t(number);
            }
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

// Formats whole seconds as h:mm:ss, dropping any fraction: 3725.9 gives 1:02:05. Hours do not
// wrap, so 90000 gives 25:00:00.
std::string clockText(double seconds) {
    char text[32];
    unsigned whole = unsigned(seconds);
    std::snprintf(text, sizeof text, "%u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The largest resident set the process has had, in KiB (Linux reports KiB).
long peakResidentKiB() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time the process has used, user and system: on a shared
// machine the wall clock also counts the time others had the cores.
double processorSeconds() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart; a microsecond total above a million still adds
    // correctly once scaled as a double.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    SoakOptions o;
    std::string error;
    // Help is honoured only after the whole command line parses, so a bad argument beside --help
    // still exits with 2.
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "quillmoor-soak: %s\n%s\n", error.c_str(), USAGE);
        return 2;
    }
    if (o.help) {
        std::printf("%s\n\n%s", USAGE, HELP_TEXT);
        return 0;
    }

    SongImageFile song;
    std::vector<uint8_t> image;
    // write serialises the built song into the bytes that loadSong reads; either step failing
    // leaves its reason in error.
    if (!buildSoakSong(o.seconds, song, error) || !song.write(image, error)) {
        std::fprintf(stderr, "quillmoor-soak: %s\n", error.c_str());
        return 1;
    }

    // The synth is large: on the heap, set up as the player sets it up.
    std::unique_ptr<Synth> synth(new Synth());
    // The clock is pinned before init and loadSong, so anything that reads it while the synth is
    // set up sees the --tick value, the seed the help text names.
    pinTickCount(o.tick);
    for (EventList& list : synth->eventLists) list.init(sizeof(NoteEvent));
    synth->init();
    synth->masterVolume = PLAYER_MASTER_VOLUME;
    synth->loadSong(image.data(), uint32_t(image.size()));

    // Rounds up to whole blocks, so the sound can run slightly past the asked length; the reports
    // use blocks * blockSeconds, not o.seconds.
    const uint64_t blocks = uint64_t(std::ceil(o.seconds * SAMPLE_RATE / BLOCK_FRAMES));
    const double blockSeconds = double(BLOCK_FRAMES) / SAMPLE_RATE;
    uint64_t events = 0;
    for (const SongImageInstrument& i : song.instruments) events += i.events.size();
    std::printf("soak: %s of sound, %zu instruments, %llu events, tick %u\n",
                clockText(double(blocks) * blockSeconds).c_str(), song.instruments.size(),
                (unsigned long long)events, o.tick);
    // Flushed so the header appears before the progress lines, which go to stderr, even when
    // stdout is a pipe.
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double processorStart = processorSeconds();
    double slowestMicroseconds = 0;
    int32_t peak = 0;
    uint64_t clipped = 0;
    // Blocks per progress line are truncated to a whole number, so each line comes at slightly
    // under ten minutes of sound.
    uint64_t nextProgress = uint64_t(PROGRESS_EVERY_SECONDS / blockSeconds);
    synth->play();
    for (uint64_t b = 0; b < blocks; ++b) {
        // Only renderBlock is timed, not the level scan, for the slowest-block figure.
        const Clock::time_point blockStart = Clock::now();
        int16_t* pcm = nullptr;
        synth->renderBlock(&pcm);
        const double us =
            std::chrono::duration<double, std::micro>(Clock::now() - blockStart).count();
        if (us > slowestMicroseconds) slowestMicroseconds = us;
        // Two samples per frame. The magnitude is taken in int32_t so that INT16_MIN becomes 32768
        // without overflowing. A sample counts as clipped only when it sits exactly at either
        // limit.
        for (uint32_t i = 0; i < 2 * BLOCK_FRAMES; ++i) {
            int32_t level = pcm[i] < 0 ? -int32_t(pcm[i]) : int32_t(pcm[i]);
            if (level > peak) peak = level;
            if (pcm[i] == INT16_MAX || pcm[i] == INT16_MIN) clipped += 1;
        }
        // b + 1 is the count of blocks done, so the line prints right after the block that
        // completes each interval.
        if (!o.quiet && b + 1 == nextProgress) {
            double wall = std::chrono::duration<double>(Clock::now() - start).count();
            std::fprintf(stderr, "  %s of sound in %.0f s\n",
                         clockText(double(b + 1) * blockSeconds).c_str(), wall);
            nextProgress += uint64_t(PROGRESS_EVERY_SECONDS / blockSeconds);
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double processor = processorSeconds() - processorStart;
    const double audio = double(blocks) * blockSeconds;

    // Sums the non-finite drop counts of every occupied instrument slot; this total alone decides
    // the exit status.
    uint64_t drops = 0;
    for (const Instrument* instrument : synth->instruments) {
        if (instrument) drops += instrument->nonFinite.drops;
    }
    std::fflush(stdout);
    printNonFiniteWarnings(*synth, stdout);
    std::printf("non-finite events: %llu\n", (unsigned long long)drops);
    // A silent render has peak 0 and is reported as -inf dBFS rather than taking log10 of zero.
    std::printf("peak level:        %d (%.2f dBFS), %llu samples at the limits\n", peak,
                peak > 0 ? 20.0 * std::log10(double(peak) / FULL_SCALE) : -INFINITY,
                (unsigned long long)clipped);
    std::printf("peak memory:       %.1f MiB resident\n", double(peakResidentKiB()) / 1024.0);
    // Both factors are seconds of sound over elapsed seconds, guarded against a zero divisor; the
    // processor factor leaves out time other processes had the cores.
    std::printf("real-time factor:  %.1f (%.1f s of sound in %.1f s), %.1f by processor time\n",
                wall > 0 ? audio / wall : 0.0, audio, wall,
                processor > 0 ? audio / processor : 0.0);
    std::printf("slowest block:     %.0f us (a block lasts %.0f us)\n", slowestMicroseconds,
                1e6 * blockSeconds);
    synth->clearInstruments();
    for (EventList& list : synth->eventLists) list.release();
    return drops == 0 ? 0 : 1;
}
