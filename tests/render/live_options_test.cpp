// The live loop's options: a loop of bars, instruments by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_options.h"

namespace {

// Holds one call's three outcomes: whether the option was taken, its error text, and the options
// it filled.
struct Parsed {
    bool taken;
    std::string error;
    LiveOptions live;
};

// Takes the words by value so the char pointers into them stay valid during the call; the index
// starts at 0, so the first word is the option name.
Parsed parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    Parsed p;
    int i = 0;
    p.taken = parseLiveOption(int(argv.size()), argv.data(), i, p.live, p.error);
    return p;
}

}  // namespace

TEST(LiveOptions, LoopsAndNames) {
    Parsed loop = parse({"--loop", "8-12"});
    EXPECT_TRUE(loop.taken && loop.error.empty() && loop.live.haveLoop);
    EXPECT_EQ(loop.live.loopFirst, 8u);
    EXPECT_EQ(loop.live.loopEnd, 12u);
    Parsed mute = parse({"--mute", "bass,,lead"});
    EXPECT_EQ(mute.live.mute, (std::vector<std::string>{"bass", "lead"}));
    EXPECT_TRUE(parse({"--watch"}).live.watch);
    // An option this parser does not know is not taken.
    EXPECT_FALSE(parse({"--from"}).taken);
    // Malformed ranges are still taken but carry an error: the first bar must be below the end,
    // and both must be plain numbers with nothing after them.
    for (const char* bad : {"12-8", "8-8", "8", "a-b", "8-", "-12", "8-12x"}) {
        Parsed p = parse({"--loop", bad});
        EXPECT_TRUE(p.taken && !p.error.empty()) << bad;
    }
    EXPECT_FALSE(parse({"--solo", ","}).error.empty());
    EXPECT_FALSE(parse({"--solo"}).error.empty());
}
