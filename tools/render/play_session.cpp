#include "play_session.h"

#include <cmath>
#include <cstdio>

#include "audio/sound_output.h"
#include "file_system.h"
#include "live_loop.h"
#include "play_keys.h"
#include "play_progress.h"
#include "play_stream.h"
#include "platform/thread.h"
#include "song_file.h"
#include "synth/constants.h"
#include "synth/synth.h"

namespace {

const uint32_t REDRAW_MILLISECONDS = 50;
// The progress line's place and time, which the live loop's status leaves alone.
const uint32_t PLACE_COLUMNS = 30;
const double BLOCK_SECONDS = double(BLOCK_FRAMES) / SAMPLE_RATE;

// Both live as long as the render thread may use them.
SoundOutput output;
PlayStream stream;

int fail(const std::string& message) {
    std::fprintf(stderr, "quillmoor-render: %s\n", message.c_str());
    return 1;
}

// Runs the song silently until the block whose window holds the start
// time, exactly as the block renderer moves its clock, or until a stop key.
// Returns the blocks run.
uint64_t runSilentlyTo(Synth& synth, float startTime, uint64_t blocks) {
    uint64_t done = 0;
    while (done < blocks && synth.nextBlockStart(synth.songTime) <= startTime && !stopKeyPressed()) {
        int16_t* pcm = nullptr;
        synth.renderBlock(&pcm);
        ++done;
    }
    return done;
}

LiveLoop* keyTarget = nullptr;

void liveKey(char key) { keyTarget->onKey(key); }

// A message above the progress line, which the next redraw puts back.
void printAbove(const std::string& message, bool terminal) {
    if (terminal) std::fprintf(stderr, "\r%-*s\r", int(standardErrorColumns() > 1 ? standardErrorColumns() - 1 : 1), "");
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace

int playSong(Synth& synth, const SongShape& shape, uint64_t blocks, const PlayStart& start, const BarMap& bars,
             LiveLoop* live) {
    if (!std::isfinite(shape.rowDuration)) return fail("the song has tempo 0: nothing in it ever plays");
    float startTime = start.songTime(shape.rowDuration, bars);
    const double endSeconds = double(blocks) * BLOCK_SECONDS;
    // Past the last event there is only a tail to hear.
    const float lastEventTime = float(shape.lastRow) * shape.rowDuration;
    if (startTime > lastEventTime || double(startTime) >= endSeconds) {
        uint64_t lastBar;
        uint32_t lastBeat;
        bars.locate(shape.lastRow, lastBar, lastBeat);
        return fail("--from " + start.describe() + " lies beyond the song's end: its last event is in bar " +
                    std::to_string(lastBar) + " at " + clockText(lastEventTime));
    }

    // Enter and Ctrl-C count from here on, while the start is sought too.
    watchStopKeys();
    bool showProgress = standardErrorIsTerminal();
    if (showProgress) {
        std::fprintf(stderr, "Playing from %s (%s). Enter or Ctrl-C stops.\n", start.describe().c_str(),
                     clockText(startTime).c_str());
    }
    // The device opens once the start is reached: a device that is open
    // but paused may play silence all the while.
    synth.play();
    uint64_t skipped = runSilentlyTo(synth, startTime, blocks);
    if (stopKeyPressed()) {
        releaseStopKeys();
        return 0;
    }
    if (!output.open()) {
        output.close();
        releaseStopKeys();
        return fail("no sound device can be opened (SDL_AUDIODRIVER chooses one)");
    }
    // After the last event's block a second of silence ends the tail early.
    uint64_t eventBlocks = uint64_t(double(lastEventTime) / BLOCK_SECONDS) + 1;
    uint64_t quietFrom = eventBlocks > skipped ? eventBlocks - skipped : 0;
    uint64_t toPlay = blocks - skipped;
    if (live) {
        // Watching or looping, the song goes on until it is stopped.
        if (live->options.watch || live->options.haveLoop) toPlay = quietFrom = UINT64_MAX;
        if (!live->start(skipped)) {
            output.close();
            releaseStopKeys();
            return fail("the live loop's thread cannot be started");
        }
        stream.beforeBlock = LiveLoop::beforeBlock;
        stream.beforeBlockContext = live;
        keyTarget = live;
        setOtherKeyHandler(liveKey);
    }
    if (!stream.start(&output, &synth, toPlay, quietFrom)) {
        if (live) live->stop();
        releaseStopKeys();
        output.close();
        return fail("the render thread cannot be started");
    }
    bool interrupted = false;
    bool devicePaused = false;
    for (;;) {
        if (stopKeyPressed()) {
            interrupted = true;
            break;
        }
        if (stream.finished()) break;
        if (live) {
            for (const std::string& message : live->takeMessages()) printAbove(message, showProgress);
            if (live->paused.load() != devicePaused) {
                devicePaused = !devicePaused;
                if (devicePaused) soundBufferStop(output.buffer);
                else soundBufferPlay(output.buffer, SOUND_PLAY_LOOPING);
            }
        }
        if (showProgress) {
            double heard = heardSeconds(skipped, stream.songBlocksHeard(), double(startTime));
            float rowDuration = shape.rowDuration;
            double totalSeconds = endSeconds;
            const BarMap* barsShown = &bars;
            std::shared_ptr<LiveVersion> version;
            uint64_t place;
            if (live && live->heardPlace(stream.songBlocksHeard(), place)) heard = double(place) * BLOCK_SECONDS;
            if (live) {
                version = live->shownVersion();
                rowDuration = version->shape.rowDuration;
                totalSeconds = endSeconds - double(lastEventTime) + double(float(version->shape.lastRow) * rowDuration);
                barsShown = &version->bars;
            }
            // One column short of the terminal's width: a full last column
            // would move some terminals to the next line.
            uint32_t columns = standardErrorColumns();
            columns = columns > 1 ? columns - 1 : 1;
            // What the live loop shows takes its room from the meter first,
            // never from the place and time ("bar 33 beat 2  1:05.3 / 3:05.8").
            const std::string status = live ? live->status() : std::string();
            uint32_t room = status.empty() || columns < status.size() + 2 ? columns
                                                                           : columns - uint32_t(status.size()) - 2;
            if (room < PLACE_COLUMNS) room = columns < PLACE_COLUMNS ? columns : PLACE_COLUMNS;
            std::string line = progressLine(heard, rowDuration, totalSeconds, stream.recentPeak(), *barsShown, room);
            if (!status.empty()) line += "  " + status;
            if (line.size() > columns) line.resize(columns);
            // Padded to the width, so a shorter line covers a longer one.
            std::fprintf(stderr, "\r%-*s", int(columns), line.c_str());
            std::fflush(stderr);
        }
        sleepMilliseconds(REDRAW_MILLISECONDS);
    }
    stream.stop();
    if (live) {
        setOtherKeyHandler(nullptr);
        live->stop();
        for (const std::string& message : live->takeMessages()) printAbove(message, showProgress);
    }
    output.close();
    releaseStopKeys();
    if (showProgress) std::fprintf(stderr, "\n%s\n", interrupted ? "Stopped." : "The end.");
    const uint64_t played = stream.songBlocksWritten.load(std::memory_order_acquire);
    const uint64_t clipped = stream.clippedSamples.load(std::memory_order_acquire);
    std::fprintf(stderr, "played %s: %llu clipped", clockText(double(played) * BLOCK_SECONDS).c_str(),
                 (unsigned long long)clipped);
    if (clipped && played) std::fprintf(stderr, " (%.2f %%)", 100.0 * double(clipped) / double(2 * BLOCK_FRAMES * played));
    std::fputc('\n', stderr);
    return 0;
}
