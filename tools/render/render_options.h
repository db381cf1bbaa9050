// The render tool's command line.
#pragma once
#include <cstdint>
#include <string>

#include "live_options.h"
#include "play_start.h"

struct RenderOptions {
    std::string songPath;  // empty: the embedded song
    std::string outputPath;
    bool haveSeconds = false;
    double seconds = 0;
    bool haveBlocks = false;
    uint64_t blocks = 0;
    bool haveTick = false;
    uint32_t tick = 0;
    bool raw = false;
    bool floatSamples = false;
    std::string stemsDir;
    bool info = false;
    std::string saveImagePath;
    bool bench = false;
    bool quiet = false;
    bool play = false;
    bool haveStart = false;
    PlayStart start;
    LiveOptions live;

    uint64_t threads = 0;  // 0: one per processor core
    bool help = false;
    bool version = false;
};

extern const char* const RENDER_USAGE;

// False with a message in error for bad usage.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);
