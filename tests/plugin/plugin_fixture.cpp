/*
 * Turns piece sources into song images and per-instrument MIDI lists, runs the render tool on an
 * image to get raw 16-bit PCM, and starts activated plugin instances for the tests. compileSong
 * parses, expands and builds the image, then replays that image through a Synth to find the block
 * start at which each event is dispatched, so the plugin can be given its notes at the renderer's
 * frames. renderWithTool writes the image into a fresh temporary directory, runs the tool there
 * and reads the mix back before removing its files.
 */
#include "tests/plugin/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "piece_events.h"
#include "image_writer.h"
#include "piece_parser.h"
#include "piece_source.h"
#include "song/note_event.h"
#include "synth/synth.h"

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<int16_t> readPcmFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    // Samples are taken in native byte order; an odd trailing byte is dropped because the sample
    // count is bytes / 2.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::string runCommand(const std::string& command, int& status) {
    std::string out;
    // Standard error is merged into the pipe, so the returned text holds both streams.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The status is pclose's wait status, not a bare exit code.
    status = pclose(pipe);
    return out;
}

std::string temporaryDirectory() {
    char pattern[] = "/tmp/quillmoor-plugin-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // Falls back to /tmp when mkdtemp fails.
    return dir ? dir : "/tmp";
}

// The renderer's clock: each event goes to the first frame of the block
// whose single-precision window holds its time.
static std::vector<std::vector<MidiMessage>> dispatchFrames(const std::vector<uint8_t>& image) {
    auto synth = std::make_unique<Synth>();
    // Each event list must be initialised with the NoteEvent size before loadSong fills it.
    for (EventList& list : synth->eventLists) list.init(sizeof(NoteEvent));
    synth->loadSong(image.data(), uint32_t(image.size()));
    std::vector<std::vector<MidiMessage>> out(synth->instrumentCount);
    // The window length stays in single precision and songTime grows by repeated float addition
    // (about 0.01161 s per block), so rounding accumulates the same way the renderer's clock does,
    // not as block * duration.
    const float blockDuration = 512.0f / 44100.0f;
    uint32_t left = 0;
    // left counts events not yet placed; the loop stops once all are placed, or after 100000
    // blocks.
    for (uint32_t i = 0; i < synth->instrumentCount; ++i) left += synth->eventLists[i].count;
    float songTime = 0.0f;
    for (uint64_t block = 0; left > 0 && block < 100000; ++block) {
        const float windowEnd = songTime + blockDuration;
        for (uint32_t i = 0; i < synth->instrumentCount; ++i) {
            const EventList& list = synth->eventLists[i];
            for (uint32_t j = 0; j < list.count; ++j) {
                const NoteEvent& event = *list.at<NoteEvent>(j);
                // The window is half-open, so an event exactly at windowEnd falls into the next
                // block and no event is counted twice.
                if (!(songTime <= event.time && event.time < windowEnd)) continue;
                --left;
                // Events with note 0 use up their count but produce no MIDI.
                if (event.note == 0) continue;
                // Velocity 0 becomes a note-off (0x80) that carries velocity 0.
                uint8_t status = event.velocity ? 0x90 : 0x80;
                // Each message sits on its block's first frame; an event in block 2 lands on frame
                // 1024.
                out[i].push_back({block * 512, {status, uint8_t(event.note), uint8_t(event.velocity)}});
            }
        }
        songTime = windowEnd;
    }
    synth->clearInstruments();
    for (EventList& list : synth->eventLists) list.release();
    return out;
}

bool compileSong(const std::string& path, CompiledSong& song) {
    std::string text = readTextFile(path);
    std::string error;
    PieceSource source;
    PieceEvents events;
    // Short-circuits: a later stage runs only when the earlier ones succeeded, and error holds the
    // failing stage's message.
    bool ok = parsePieceSource(text, path, source, error) && expandPiece(source, events, error) &&
              buildSongImage(source, events, song.image, error);
    EXPECT_TRUE(ok) << error;
    if (!ok) return false;
    for (const PieceInstrument& instrument : source.instruments) {
        song.names.push_back(instrument.name);
        song.params.emplace_back(instrument.params, instrument.params + PIECE_PARAM_COUNT);
    }
    song.notes = dispatchFrames(song.image);
    return true;
}

bool renderWithTool(const std::vector<uint8_t>& image, uint32_t tick, uint64_t blocks, std::vector<int16_t>& mix,
                    const std::string& stemsDir) {
    std::string dir = temporaryDirectory();
    std::string songPath = dir + "/song.bin";
    std::string outPath = dir + "/mix.raw";
    std::ofstream(songPath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    std::streamsize(image.size()));
    std::string command = std::string(QUILLMOOR_RENDER) + " " + songPath + " --tick " + std::to_string(tick) +
                          " --blocks " + std::to_string(blocks) + " --raw -o " + outPath;
    if (!stemsDir.empty()) command += " --stems " + stemsDir;
    // On failure the EXPECT fails the test, but the output file is still read and removed.
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    // A missing output file reads as an empty mix.
    mix = readPcmFile(outPath);
    std::remove(songPath.c_str());
    std::remove(outPath.c_str());
    std::remove(dir.c_str());
    return status == 0;
}

std::unique_ptr<TestInstance> startInstance(TestWorld& world, uint32_t seed, const std::vector<uint8_t>& bytes,
                                            bool withWorker) {
    auto plugin = std::make_unique<TestInstance>();
    // The seed is set before the parameter bytes, and both are set before activate.
    if (!plugin->create(world, 44100.0, withWorker)) return nullptr;
    EXPECT_TRUE(plugin->setSeed(seed));
    plugin->setParamBytes(bytes.data());
    plugin->activate();
    return plugin;
}
