// What the plugin's tests share: songs compiled from text, their events as
// MIDI at the frames where the renderer dispatches them, and renders of the
// render tool to compare with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/lv2_test_host.h"

struct CompiledSong {
    std::vector<uint8_t> image;
    std::vector<std::string> names;               // the instruments, in order
    std::vector<std::vector<uint8_t>> params;     // 110 bytes per instrument
    std::vector<std::vector<MidiMessage>> notes;  // per instrument, at the renderer's block starts
};

std::string readTextFile(const std::string& path);
// Compiles a piece source; fails the test (and returns false) on an error.
bool compileSong(const std::string& path, CompiledSong& song);
// quillmoor-render SONG --tick TICK --blocks BLOCKS --raw: the mix, and the
// stems when stemsDir is not empty.
bool renderWithTool(const std::vector<uint8_t>& image, uint32_t tick, uint64_t blocks,
                    std::vector<int16_t>& mix, const std::string& stemsDir = "");
std::vector<int16_t> readPcmFile(const std::string& path);
std::string temporaryDirectory();
// Runs a shell command; its standard output and error together.
std::string runCommand(const std::string& command, int& status);

// A fresh instance of the plugin with a seed and an instrument's bytes, activated.
std::unique_ptr<TestInstance> startInstance(TestWorld& world, uint32_t seed, const std::vector<uint8_t>& bytes,
                                            bool withWorker = true);
