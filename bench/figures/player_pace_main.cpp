// quillmoor-player-pace: what rendering costs at the player's pace. Renders
// the embedded piece on one thread as the player's render thread does, a
// burst of blocks at a time with a pause of the burst's playing time after
// each, and prints the rendering thread's processor time. Set against a run
// without pauses (--burst 0) it shows what waking to render costs (caches
// gone cold, the scheduler), apart from the sound device and its thread.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "song/note_event.h"
#include "synth/synth.h"

namespace {

const char* const USAGE = "usage: quillmoor-player-pace [--seconds S] [--burst B] [--runs N] [--help]";
const char* const HELP_TEXT =
    "Renders the embedded piece on one thread at the player's pace: B blocks in a row, then\n"
    "a pause as long as they play, and prints the thread's processor time, as seconds and as\n"
    "a share of one core over the sound's length (the median of the runs).\n"
    "\n"
    "  --seconds S  seconds of sound per run (default 30); each run takes that long\n"
    "  --burst B    blocks rendered per wake-up (default 8); 0: no pauses at all\n"
    "  --runs N     runs to take the median of (default 3)\n"
    "  --help\n";

const uint32_t TICK = 1000;

Synth synth;

bool parseCount(const char* text, long lowest, long highest, long& value) {
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = parsed;
    return true;
}

double threadSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void addNanoseconds(timespec& when, uint64_t nanoseconds) {
    uint64_t total = uint64_t(when.tv_nsec) + nanoseconds;
    when.tv_sec += time_t(total / 1000000000u);
    when.tv_nsec = long(total % 1000000000u);
}

// One run from a freshly loaded song; the rendering thread's processor seconds.
double run(uint32_t blocks, uint32_t burst) {
    pinTickCount(TICK);
    for (EventList& list : synth.eventLists) list.init(sizeof(NoteEvent));
    synth.init();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong();
    synth.setRenderThreads(1);
    synth.play();
    const uint64_t burstNanoseconds = uint64_t(burst) * BLOCK_FRAMES * 1000000000u / SAMPLE_RATE;
    timespec wake = {};
    clock_gettime(CLOCK_MONOTONIC, &wake);
    double start = threadSeconds();
    for (uint32_t b = 0; b < blocks; ++b) {
        int16_t* pcm = nullptr;
        synth.renderBlock(&pcm);
        if (burst != 0 && (b + 1) % burst == 0) {
            // Paced by the clock, as a device is: a slow burst shortens the next pause.
            addNanoseconds(wake, burstNanoseconds);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
            }
        }
    }
    return threadSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = 30, burst = 8, runs = 3;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            std::printf("%s\n\n%s", USAGE, HELP_TEXT);
            return 0;
        }
        long* target = std::strcmp(option, "--seconds") == 0 ? &seconds
                       : std::strcmp(option, "--burst") == 0 ? &burst
                       : std::strcmp(option, "--runs") == 0  ? &runs
                                                             : nullptr;
        if (!target) {
            std::fprintf(stderr, "quillmoor-player-pace: unknown option '%s'\n%s\n", option, USAGE);
            return 2;
        }
        long lowest = target == &burst ? 0 : 1;
        if (i + 1 >= argc || !parseCount(argv[i + 1], lowest, 3600, *target)) {
            std::fprintf(stderr, "quillmoor-player-pace: %s needs a whole number from %ld to 3600\n%s\n", option,
                         lowest, USAGE);
            return 2;
        }
        ++i;
    }
    const uint32_t blocks = uint32_t((uint64_t(seconds) * SAMPLE_RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES);
    std::vector<double> taken;
    for (long r = 0; r < runs; ++r) {
        taken.push_back(run(blocks, uint32_t(burst)));
        std::printf("run %ld: %.3f s of processor time\n", r + 1, taken.back());
    }
    std::sort(taken.begin(), taken.end());
    size_t middle = taken.size() / 2;
    double median = taken.size() % 2 ? taken[middle] : (taken[middle - 1] + taken[middle]) / 2;
    std::printf("%ld s of sound, %s: median %.3f s of processor time, %.2f %% of one core\n", seconds,
                burst == 0 ? "without pauses" : (std::to_string(burst) + " blocks per wake-up").c_str(), median,
                100.0 * median / double(seconds));
    return 0;
}
