// The live loop's options of --play: following the source as it changes,
// a loop of bars, and instruments muted or soloed by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LiveOptions {
    bool watch = false;
    bool haveLoop = false;
    uint32_t loopFirst = 0;  // the loop's first bar
    uint32_t loopEnd = 0;    // the bar after its last
    std::vector<std::string> solo;
    std::vector<std::string> mute;

    // Whether --play needs the live loop at all.
    bool any() const { return watch || haveLoop || !solo.empty() || !mute.empty(); }
};

// Takes argv[i] (and its value, moving i) when it is one of the live
// options; false when it is not. A bad value sets error.
bool parseLiveOption(int argc, char** argv, int& i, LiveOptions& live, std::string& error);
