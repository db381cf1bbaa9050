/*
 * Runs a song live beside the render thread. A background thread handles keys, mute and solo, the
 * loop and edits to the watched files, and hands new versions to the render thread through two
 * switches. change carries an edited version and is offered at a bar line. restart carries the
 * loop's next pass and is offered at the loop's end. beforeBlock runs on the render thread before
 * each block: it takes over a switch that is due and records which song block was rendered into
 * the placeOf ring. The mutex guards shown, messages, the mute and solo lists, the pending key,
 * lastSwitch and the loop bars, while atomics carry block counts, masks and flags. Calls go
 * prepare, start, beforeBlock for each block, then stop.
 */
#include "live_loop.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "input_file.h"
#include "piece_inputs.h"
#include "piece_parser.h"
#include "platform/file_watch.h"
#include "song_source.h"
#include "synth/synth.h"

namespace {

// Blocks between where the render thread is and the earliest block a
// switch may be offered for: room for the offer to arrive in time.
const uint64_t OFFER_MARGIN_BLOCKS = 4;
// How long the loop's thread waits for a notice before looking at the keys
// and the switches again; no file is read while it waits.
const uint32_t WAIT_MILLISECONDS = 100;
// An editor's save may come as several writes: the files are read once
// they have been quiet this long.
const uint32_t QUIET_MILLISECONDS = 40;
// A number typed after m or s that could still grow is taken after this.
const auto KEY_NUMBER_WAIT = std::chrono::milliseconds(700);

// Joins names with a comma and a space: {"bass", "lead"} gives "bass, lead", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// An entry matches by name or by the slot number written in decimal, so "2" picks slot 2 whatever
// its name is.
bool listed(const std::vector<std::string>& names, const std::string& name, uint32_t slot) {
    for (const std::string& n : names) {
        if (n == name || n == std::to_string(slot)) return true;
    }
    return false;
}

// The files a song reads: a source's MIDI files and presets beside it.
std::vector<std::string> inputFilesOf(const std::string& path) {
    // A path that is not a piece source is its own only input.
    if (!isPieceSource(path)) return {path};
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PieceSource source;
    std::string error;
    // A source that does not parse still reads itself.
    if (!parsePieceSource(text, path, source, error)) return {path};
    return pieceInputFiles(source);
}

// Each file's content is prefixed with its length, so moving bytes from one file to the next still
// changes the text: "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc". A file that
// cannot be read counts as empty.
std::string bytesOf(const std::vector<std::string>& paths) {
    std::string all;
    for (const std::string& path : paths) {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        all += std::to_string(bytes.size()) + ":" + bytes;
    }
    return all;
}

}  // namespace

// The slot number stands in for a slot with no name or an empty one.
std::string LiveVersion::nameOf(uint32_t slot) const {
    return slot < names.size() && !names[slot].empty() ? names[slot] : std::to_string(slot);
}

// Checks the options against the song before anything is set: every --mute and --solo entry must
// name a slot, the loop must end within the song, and --watch needs a file. Only then does it set
// the first version as both running and shown, along with the lists, the loop and the masks.
bool LiveLoop::prepare(Synth& playing, const std::string& path, const std::vector<uint8_t>& image,
                       const SongShape& shape, const PieceLayout& layout, const LiveOptions& live,
                       std::string& error) {
    synth = &playing;
    options = live;
    songPath = path;
    auto version = std::make_shared<LiveVersion>();
    version->image = image;
    version->shape = shape;
    version->bars = BarMap{layout.bars};
    version->names = layout.instrumentNames;
    for (const std::vector<std::string>* names : {&live.mute, &live.solo}) {
        for (const std::string& name : *names) {
            bool found = false;
            // The entry is tested against each slot's name and number. It fails only when no slot
            // matches, and the message then lists every slot's name.
            for (uint32_t k = 0; k < shape.instruments; ++k) found = found || listed({name}, version->nameOf(k), k);
            if (found) continue;
            std::vector<std::string> all;
            for (uint32_t k = 0; k < shape.instruments; ++k) all.push_back(version->nameOf(k));
            error = std::string(names == &live.mute ? "--mute" : "--solo") + ": the song has no instrument '" +
                    name + "' (it has " + joined(all) + ")";
            return false;
        }
    }
    if (live.haveLoop) {
        uint64_t lastBar;
        uint32_t beat;
        version->bars.locate(shape.lastRow, lastBar, beat);
        // The loop's end may be one past the last event's bar. If the last event is in bar 12,
        // 1-13 is accepted and 1-14 refused.
        if (live.loopEnd > lastBar + 1) {
            error = "--loop " + std::to_string(live.loopFirst) + "-" + std::to_string(live.loopEnd) +
                    " runs past the song's end: its last event is in bar " + std::to_string(lastBar);
            return false;
        }
    }
    if (live.watch && path.empty()) {
        error = "--watch follows a song file: name one";
        return false;
    }
    settleOpeningEffects(playing, version->print);
    running = version;
    shown = version;
    muted = live.mute;
    soloed = live.solo;
    looping.store(live.haveLoop);
    loopFirst = live.loopFirst;
    loopEnd = live.loopEnd;
    // Called after running and the lists are set, because it reads them.
    setMutedSlots();
    const uint32_t cores = std::thread::hardware_concurrency();
    // One core stays with the render thread.
    renderThreads = cores > 2 ? cores - 1 : 1;
    if (live.watch) {
        inputFiles = inputFilesOf(path);
        // The starting content is the baseline, so the first notice re-reads the song only if some
        // byte actually changed.
        lastInputs = bytesOf(inputFiles);
        watch = fileWatchOpen();
        if (!watch) {
            error = "the files cannot be watched";
            return false;
        }
        fileWatchSet(watch, inputFiles);
    }
    return true;
}

bool LiveLoop::start(uint64_t firstBlock) {
    // Both are set before the thread starts, so run sees the first block.
    songBlock = firstBlock;
    nextBlock.store(firstBlock);
    try {
        thread = std::thread(&LiveLoop::run, this);
    } catch (...) {
        return false;
    }
    return true;
}

void LiveLoop::stop() {
    // quit first, then join, so run has withdrawn both switches before they are released and the
    // watch is closed.
    quit.store(true);
    if (thread.joinable()) thread.join();
    change.release();
    restart.release();
    fileWatchClose(watch);
    watch = nullptr;
}

void LiveLoop::beforeBlock(void* context) {
    auto* live = static_cast<LiveLoop*>(context);
    uint64_t block = live->songBlock;
    // A due change comes first. A restart is taken only if no change has been taken since it was
    // offered: restartAfter holds the adopted-change count at offer time, and changesTaken grows
    // here as soon as a change is taken.
    if (live->change.takeOver(*live->synth, block)) {
        // A pass prepared before this was of the version just replaced.
        live->changesTaken.fetch_add(1, std::memory_order_release);
        live->synth->mutedSlots.store(live->changeMask.load(std::memory_order_relaxed), std::memory_order_relaxed);
    } else if (live->restart.stage.load(std::memory_order_acquire) == SWITCH_READY &&
               live->restartAfter.load(std::memory_order_relaxed) ==
                   live->changesTaken.load(std::memory_order_relaxed) &&
               live->restart.takeOver(*live->synth, block)) {
        // After a restart the render continues from the block where the pass had been rendered to,
        // which is the loop's start, not from the block that follows.
        block = live->restart.rendered;
        live->synth->mutedSlots.store(live->restartMask.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    const uint64_t n = live->renderedBlocks.load(std::memory_order_relaxed);
    // The ring entry is written before the count is published with release, so heardPlace reads a
    // filled entry.
    live->placeOf[n % LIVE_HISTORY].store(block, std::memory_order_relaxed);
    live->renderedBlocks.store(n + 1, std::memory_order_release);
    live->songBlock = block + 1;
    live->nextBlock.store(block + 1, std::memory_order_release);
}

bool LiveLoop::heardPlace(uint64_t heardBlocks, uint64_t& place) const {
    const uint64_t rendered = renderedBlocks.load(std::memory_order_acquire);
    // Fails when nothing has been heard, when more is claimed than was rendered, or when the ring
    // has already reused the entry. heardBlocks 10 reads the 10th rendered block's entry, and the
    // place is that block plus one.
    if (heardBlocks == 0 || heardBlocks > rendered || rendered - heardBlocks >= LIVE_HISTORY) return false;
    place = placeOf[(heardBlocks - 1) % LIVE_HISTORY].load(std::memory_order_relaxed) + 1;
    return true;
}

std::shared_ptr<LiveVersion> LiveLoop::shownVersion() {
    std::lock_guard<std::mutex> lock(mutex);
    // A shared_ptr copy keeps the version alive for the caller after a switch.
    return shown;
}

std::string LiveLoop::status() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string text;
    // Parts are separated by two spaces. A pending key shows with an underscore, as "m1_".
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "  ") + part; };
    if (paused.load()) add("paused");
    if (looping.load()) add("loop " + std::to_string(loopFirst) + "-" + std::to_string(loopEnd));
    if (!muted.empty()) add("muted: " + joined(muted));
    if (!soloed.empty()) add("solo: " + joined(soloed));
    if (!pendingKey.empty()) add(pendingKey + "_");
    if (!lastSwitch.empty()) add(lastSwitch);
    return text;
}

std::vector<std::string> LiveLoop::takeMessages() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    // Swapping empties the list within a single lock.
    taken.swap(messages);
    return taken;
}

void LiveLoop::say(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
}

void LiveLoop::onKey(char key) {
    std::lock_guard<std::mutex> lock(mutex);
    if (key == ' ') {
        paused.store(!paused.load());
    } else if (key == 'l' || key == 'L') {
        loopToggled.store(true);
    } else if (key == 'm' || key == 's' || key == 'M' || key == 'S') {
        // OR with 0x20 lowercases the letter, so M and S act like m and s. Digits are added only
        // after one of these letters, and any other key clears the pending number.
        pendingKey = std::string(1, char(key | 0x20));
        pendingSince = std::chrono::steady_clock::now();
    } else if (key >= '0' && key <= '9' && !pendingKey.empty()) {
        pendingKey += key;
        pendingSince = std::chrono::steady_clock::now();
    } else {
        pendingKey.clear();
    }
}

// The instrument number after m or s, once no further digit could make it
// another instrument's, or once the typing has paused.
void LiveLoop::takeKeyNumber() {
    std::lock_guard<std::mutex> lock(mutex);
    // A number still waits while one more digit could name another slot: number * 10 < count. With
    // 12 instruments, "m1" waits up to 700 ms, since it could become 10 or 11, while "m2" is taken
    // at once. A number past the last slot is dropped. Otherwise a matching entry is removed, or
    // else the slot's name is added.
    if (pendingKey.size() < 2) return;
    const uint64_t number = std::stoull(pendingKey.substr(1));
    const uint32_t count = running->shape.instruments;
    if (number * 10 < count && std::chrono::steady_clock::now() - pendingSince < KEY_NUMBER_WAIT) return;
    const bool mute = pendingKey[0] == 'm';
    pendingKey.clear();
    if (number >= count) return;
    const std::string name = running->nameOf(uint32_t(number));
    std::vector<std::string>& names = mute ? muted : soloed;
    bool removed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (listed({names[i]}, name, uint32_t(number))) {
            names.erase(names.begin() + long(i));
            removed = true;
            break;
        }
    }
    if (!removed) names.push_back(name);
    masksDirty.store(true);
}

uint32_t LiveLoop::maskFor(const LiveVersion& version) {
    uint32_t mask = 0;
    // Bit k is set when slot k is muted, or when some solo is set and k is not soloed. Soloing
    // only "1" of 3 slots gives 0b101. Slots from MAX_INSTRUMENTS on get no bit. Callers hold the
    // mutex.
    for (uint32_t k = 0; k < version.shape.instruments && k < MAX_INSTRUMENTS; ++k) {
        const std::string name = version.nameOf(k);
        if (listed(muted, name, k) || (!soloed.empty() && !listed(soloed, name, k))) mask |= 1u << k;
    }
    return mask;
}

void LiveLoop::setMutedSlots() {
    std::lock_guard<std::mutex> lock(mutex);
    // The masks staged for a pending change and restart are refreshed too, so a switch does not
    // bring back the old mute set.
    synth->mutedSlots.store(maskFor(*running));
    if (changeVersion) changeMask.store(maskFor(*changeVersion));
    if (restartVersion) restartMask.store(maskFor(*restartVersion));
}

void LiveLoop::adopt(const std::shared_ptr<LiveVersion>& version, const std::string& message) {
    // running is changed outside the lock: only the loop's thread uses it once started. shown,
    // which shownVersion reads, is swapped under the mutex.
    running = version;
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown = version;
        lastSwitch = message;
        messages.push_back(message);
    }
    setMutedSlots();
}

void LiveLoop::adoptTaken() {
    // A taken change becomes the running version. A restart rendered from the version it replaced
    // is then withdrawn.
    if (changeVersion && change.stage.load(std::memory_order_acquire) == SWITCH_TAKEN) {
        std::shared_ptr<LiveVersion> version = changeVersion;
        changeVersion.reset();
        change.release();
        changesAdopted += 1;
        adopt(version, "switched at bar " + std::to_string(changeBar) + " (" + version->changes + ")");
        // The next pass was of the version replaced.
        if (restartVersion) {
            restart.withdraw();
            restart.release();
            restartVersion.reset();
        }
    }
    if (restartVersion && restart.stage.load(std::memory_order_acquire) == SWITCH_TAKEN) {
        std::shared_ptr<LiveVersion> version = restartVersion;
        restartVersion.reset();
        restart.release();
        // A taken restart of the version already running is a plain loop pass and is adopted
        // silently.
        if (version != running) {
            adopt(version, "switched at the loop's start, bar " + std::to_string(loopFirst) + " (" +
                               version->changes + ")");
        }
    }
}

uint64_t LiveLoop::nextBarBlock(uint64_t from, uint64_t& bar) {
    return clock.nextBarBlock(*synth, running->bars, running->shape.rowDuration, from, bar);
}

void LiveLoop::loopBlocks(uint64_t& first, uint64_t& end) {
    uint32_t firstBar, endBar;
    {
        std::lock_guard<std::mutex> lock(mutex);
        firstBar = loopFirst;
        endBar = loopEnd;
    }
    const float rowDuration = running->shape.rowDuration;
    first = clock.blockHolding(*synth, BarClock::barTime(running->bars, rowDuration, firstBar));
    end = clock.blockHolding(*synth, BarClock::barTime(running->bars, rowDuration, endBar));
}

bool LiveLoop::offerChange() {
    for (;;) {
        if (quit.load()) return false;
        const uint64_t now = nextBlock.load(std::memory_order_acquire);
        // The earliest bar line is at least four blocks ahead of the render, and never before what
        // change has already rendered.
        uint64_t earliest = now + OFFER_MARGIN_BLOCKS;
        if (change.rendered > earliest) earliest = change.rendered;
        uint64_t bar;
        const uint64_t at = nextBarBlock(earliest, bar);
        if (looping.load()) {
            uint64_t first, end;
            loopBlocks(first, end);
            // The bar line is the loop's end: the new version starts the next pass.
            if (now < end && at >= end) {
                restart.withdraw();
                restart.release();
                restartVersion = changeVersion;
                changeVersion.reset();
                change.release();
                offerRestart(true);
                return true;
            }
        }
        if (!change.renderTo(at, renderThreads, &quit)) return false;
        // The render passed the bar line while the change was being rendered up to it, so a later
        // one is tried. With now at 1000 and the bar line at 1024, if rendering ends with
        // nextBlock at 1030, the next try starts from 1030.
        if (nextBlock.load(std::memory_order_acquire) > at) continue;  // too late for that bar line
        changeBar = bar;
        {
            std::lock_guard<std::mutex> lock(mutex);
            changeMask.store(maskFor(*changeVersion));
        }
        change.offerAt(at);
        return true;
    }
}

void LiveLoop::offerRestart(bool fresh) {
    uint64_t first, end;
    loopBlocks(first, end);
    if (fresh) {
        // With no new version waiting, the next pass replays the running one.
        if (!restartVersion) restartVersion = running;
        const LiveVersion& version = *restartVersion;
        if (!restart.begin(running->print, synth->masterVolume, version.image.data(), uint32_t(version.image.size()),
                           true)) {
            restartVersion.reset();
            say("out of memory for the loop's next pass");
            return;
        }
        // When rendering to the loop's start stops, nothing is offered, and restartVersion stays
        // set.
        if (!restart.renderTo(first, renderThreads, &quit)) return;
    }
    const uint64_t now = nextBlock.load(std::memory_order_acquire);
    uint64_t at = end;
    // When the end is less than four blocks ahead or already passed, the pass is offered at the
    // next bar line instead. With end 2000 and now 1998, 2002 is past 2000, so the next bar line
    // after 2002 is used.
    if (now + OFFER_MARGIN_BLOCKS > end) {
        // Past the loop's end already: back at the next bar line.
        uint64_t bar;
        at = nextBarBlock(now + OFFER_MARGIN_BLOCKS, bar);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        restartMask.store(maskFor(*restartVersion));
    }
    // The pass is void should a change the loop's thread has not yet seen
    // be taken first.
    restartAfter.store(changesAdopted, std::memory_order_relaxed);
    restart.offerAt(at);
}

void LiveLoop::checkFiles() {
    const std::string inputs = bytesOf(inputFiles);
    // Saving the same bytes again changes nothing.
    if (inputs == lastInputs) return;
    lastInputs = inputs;
    std::vector<uint8_t> image;
    PathStatus status;
    std::string error, warnings;
    PieceLayout layout;
    // The song is read again, and layout gives its bars and instrument names.
    const bool compiled = readSongInput(songPath, image, status, error, warnings, &layout);
    // A source may read other files now: they are watched from here on.
    const std::vector<std::string> files = inputFilesOf(songPath);
    if (files != inputFiles) {
        inputFiles = files;
        fileWatchSet(watch, inputFiles);
        // The new set's content becomes the baseline, so files just added do not count as changed
        // on the next notice.
        lastInputs = bytesOf(inputFiles);
    }
    if (!compiled) {
        say(error);
        say("still playing the last version that compiled");
        return;
    }
    std::istringstream lines(warnings);
    for (std::string line; std::getline(lines, line);) say(line);
    // Compared with the version already on its way, if any, so a save back to that content starts
    // nothing.
    const LiveVersion& latest = changeVersion ? *changeVersion : *running;
    if (image == latest.image) return;
    auto version = std::make_shared<LiveVersion>();
    version->image = image;
    version->shape = describeSong(image);
    version->bars = BarMap{layout.bars};
    version->names = layout.instrumentNames;
    // Rejects infinite or NaN, zero and negative row durations before anything is withdrawn.
    if (!std::isfinite(version->shape.rowDuration) || !(version->shape.rowDuration > 0)) {
        say("the new version has tempo 0; still playing the last one");
        return;
    }
    // A change still on its way is overtaken by this one.
    if (changeVersion) {
        // A withdraw that fails means the render thread already took the change, so it is adopted
        // and the new change is built on it.
        if (!change.withdraw()) {
            adoptTaken();
        } else {
            change.release();
            changeVersion.reset();
        }
    }
    if (!change.begin(running->print, synth->masterVolume, image.data(), uint32_t(image.size()))) {
        say("out of memory for the new version; still playing the last one");
        return;
    }
    version->print = change.print;
    std::vector<std::string> names;
    for (uint32_t n = 0; n < change.changedCount; ++n) names.push_back(version->nameOf(change.changed[n]));
    // A tempo change re-renders every instrument, so no list of names is given.
    if (running->print.bpm != version->print.bpm) {
        version->changes = "tempo changed: every instrument";
    } else {
        version->changes = names.empty() ? "no instrument to render again" : joined(names) + " changed";
    }
    changeVersion = version;
    offerChange();
}

void LiveLoop::run() {
    while (!quit.load()) {
        // Taken switches are adopted first, so the steps after see the version that is playing.
        adoptTaken();
        takeKeyNumber();
        if (masksDirty.exchange(false)) setMutedSlots();
        if (loopToggled.exchange(false)) {
            const bool on = !looping.load();
            if (on && !options.haveLoop) {
                // Without --loop, the bar being rendered is looped.
                uint64_t bar;
                nextBarBlock(nextBlock.load(), bar);
                std::lock_guard<std::mutex> lock(mutex);
                // Loops the bar before the next bar line, the one being rendered: with the next
                // line at bar 5, the loop is 4-5.
                loopFirst = uint32_t(bar > 0 ? bar - 1 : 0);
                loopEnd = loopFirst + 1;
            }
            looping.store(on);
        }
        if (changeVersion && change.stage.load(std::memory_order_acquire) == SWITCH_MISSED) offerChange();
        if (looping.load()) {
            if (!restartVersion) {
                offerRestart(true);
            } else if (restart.stage.load(std::memory_order_acquire) == SWITCH_MISSED) {
                offerRestart(false);
            }
        } else if (restartVersion) {
            // Turning the loop off drops a pass still waiting.
            restart.withdraw();
            restart.release();
            restartVersion.reset();
        }
        if (!watch) {
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_MILLISECONDS));
            continue;
        }
        if (fileWatchWait(watch, WAIT_MILLISECONDS)) {
            // After the first notice, more notices are taken until 40 ms pass without one, so a
            // save made of several writes is read only once.
            while (fileWatchWait(watch, QUIET_MILLISECONDS)) {
            }
            checkFiles();
        }
    }
    // Withdrawn so the render thread takes neither switch once the loop has ended.
    change.withdraw();
    restart.withdraw();
}
