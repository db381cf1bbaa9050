// The live loop of --play: follows the song's files as they are edited and
// switches to each new version at a bar line, exactly as it would play
// there (synth/song_switch.h); loops a run of bars, each pass exactly as a
// start at its first bar; mutes and solos instruments, which changes only
// the mix; pauses. A thread of its own watches, compiles and renders
// forward; the render thread only takes what is ready at a block boundary.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bar_clock.h"
#include "bar_map.h"
#include "live_options.h"
#include "piece_compiler.h"
#include "song_file.h"
#include "synth/song_switch.h"

struct FileWatch;
struct Synth;

// One compiled version of the song and what the loop needs to know of it.
struct LiveVersion {
    std::vector<uint8_t> image;
    SongShape shape;
    BarMap bars;
    std::vector<std::string> names;  // by slot; empty for an image
    SongPrint print;
    std::string changes;  // "lead, bass changed", against the version before

    // "bass", or "3" when the slot has no name.
    std::string nameOf(uint32_t slot) const;
};

// Blocks of the render thread's lead kept for mapping what is heard to
// where in the song it was (more than the half-second lead).
const uint32_t LIVE_HISTORY = 256;

struct LiveLoop {
    Synth* synth = nullptr;
    LiveOptions options;
    std::string songPath;
    uint32_t renderThreads = 1;

    // Only the loop's thread touches these.
    std::shared_ptr<LiveVersion> running;
    std::shared_ptr<LiveVersion> changeVersion, restartVersion;
    std::string lastInputs;  // every watched file's bytes, as last read
    std::vector<std::string> inputFiles;
    FileWatch* watch = nullptr;
    BarClock clock;
    uint64_t changesAdopted = 0;

    // A new version on its way in, and the loop's next pass.
    SongSwitch change;
    SongSwitch restart;

    // Shared with the render thread.
    uint64_t songBlock = 0;  // the render thread's: the next block's place in the song
    std::atomic<uint64_t> nextBlock{0};
    // Changes the render thread has made, and the count the offered pass
    // was prepared after: a pass of a version replaced since is not taken.
    std::atomic<uint64_t> changesTaken{0};
    std::atomic<uint64_t> restartAfter{0};
    std::atomic<uint64_t> renderedBlocks{0};
    std::atomic<uint64_t> placeOf[LIVE_HISTORY];
    // The mute mask each offered version takes with it.
    std::atomic<uint32_t> changeMask{0};
    std::atomic<uint32_t> restartMask{0};
    uint64_t changeBar = 0;

    // Shared with the keys and the main thread.
    std::atomic<bool> quit{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> looping{false};
    std::atomic<bool> loopToggled{false};
    std::atomic<bool> masksDirty{false};
    std::mutex mutex;  // guards what follows
    std::vector<std::string> muted, soloed;  // names
    std::vector<std::string> messages;       // for the lines above the progress line
    std::string lastSwitch;                  // "switched at bar 33 (lead changed)"
    uint32_t loopFirst = 0, loopEnd = 0;
    std::string pendingKey;  // "m" or "s" and the digits typed so far
    std::chrono::steady_clock::time_point pendingSince;
    std::shared_ptr<LiveVersion> shown;  // the version the progress line describes
    std::thread thread;

    // Before the first block (the synth loaded, not yet playing): checks the
    // names, creates the opening effects and prints the song. False with
    // one line in error.
    bool prepare(Synth& playing, const std::string& path, const std::vector<uint8_t>& image, const SongShape& shape,
                 const PieceLayout& layout, const LiveOptions& live, std::string& error);
    // Once the start is reached, `firstBlock` blocks in: starts the thread.
    bool start(uint64_t firstBlock);
    void stop();

    // The render thread's part, before each block.
    static void beforeBlock(void* context);
    // A key that does not stop playing.
    void onKey(char key);

    // For the progress line: where the heard block was in the song, its
    // version's row length and bars, and what is muted, soloed and looped.
    bool heardPlace(uint64_t heardBlocks, uint64_t& songBlock) const;
    std::shared_ptr<LiveVersion> shownVersion();
    std::string status();
    std::vector<std::string> takeMessages();

    // The loop's thread and its steps.
    void run();
    void say(const std::string& message);
    void adoptTaken();
    void adopt(const std::shared_ptr<LiveVersion>& version, const std::string& message);
    void takeKeyNumber();
    // The slots the mute and solo lists leave out of the mix (under the mutex).
    uint32_t maskFor(const LiveVersion& version);
    void checkFiles();
    bool offerChange();
    void offerRestart(bool fresh);
    void setMutedSlots();
    // The block of the first bar line at or after block `from`, and its bar.
    uint64_t nextBarBlock(uint64_t from, uint64_t& bar);
    void loopBlocks(uint64_t& first, uint64_t& end);
};
