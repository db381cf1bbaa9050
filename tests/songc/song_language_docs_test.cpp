// Every example of docs/song-language.md is a whole source: each compiles,
// without a warning.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "piece_events.h"
#include "piece_compiler.h"

// Each block opened by a line that is exactly "```song" and closed by a line that is exactly "```"
// is compiled on its own as a whole source. Fences with any other language tag, and the text
// between blocks, are never collected.
TEST(SongLanguageDocs, EveryExampleCompilesWithoutAWarning) {
    std::ifstream in(std::string(QUILLMOOR_SOURCE_TREE) + "/docs/song-language.md");
    std::string line, example;
    bool inside = false;
    int examples = 0, firstLine = 0, number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!inside && line == "```song") {
            inside = true;
            example.clear();
            firstLine = number + 1;
        } else if (inside && line == "```") {
            inside = false;
            ++examples;
            std::vector<uint8_t> image;
            std::string error, warnings;
            EXPECT_TRUE(compilePiece(example, "example.song", image, error, &warnings))
                << "the example at line " << firstLine << ": " << error;
            EXPECT_EQ(warnings, "") << "the example at line " << firstLine;
        } else if (inside) {
            example += line + "\n";
        }
    }
    // If the file cannot be opened, or its fences change, the loop compiles nothing and passes.
    // Requiring at least ten examples turns that silent pass into a failure.
    EXPECT_GE(examples, 10);
}
