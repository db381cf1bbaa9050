// The compiler library reads no LV2 preset by itself: only a program that
// links the LV2 host library hands it a reader. Without one, a source that
// names a preset gets one line saying so.
#include <gtest/gtest.h>

#include "piece_events.h"
#include "piece_compiler.h"

TEST(PresetSource, ACompilerWithoutTheHostLibraryRefusesPresetsInOneLine) {
    const std::string text =
        "title \"t\"\ntempo 120\ninstrument lead from preset \"lead.ttl\"\n"
        "pattern p 16\n  play C4:4/4@100\nsection a 1\n  lead: p\n";
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(compilePiece(text, "song.song", image, error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.rfind("song.song:3:", 0), 0u) << error;
    EXPECT_NE(error.find("this build reads no LV2 presets"), std::string::npos) << error;
}
