// The piece's title reaches the programs byte for byte, whatever it holds.
#include <gtest/gtest.h>

#include "piece_events.h"
#include "image_writer.h"
#include "song/song_image.h"

TEST(EmbeddedTitle, IsAStringLiteralOfTheTitleByteForByte) {
    std::string cpp = songImageCpp({1, 2}, "t.song", "A \"q\" \\ caf\xc3\xa9 ?" "?/ \t!");
    EXPECT_NE(cpp.find("const char SONG_TITLE[] = \"A \\\"q\\\" \\\\ caf\\303\\251 \\?\\?/ \\011!\";\n"),
              std::string::npos)
        << cpp;
}

TEST(EmbeddedTitle, TheBuiltInPieceKeepsItsName) {
    EXPECT_STREQ(SONG_TITLE, "Ostravel - Brindlewake");
}
