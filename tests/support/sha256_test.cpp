/*
 * Checks the hasher against known digests, checks that data fed in uneven pieces hashes the same
 * as the whole buffer, and checks the byte order of samples.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The 56-byte message leaves no room in its chunk for the marker and length, so padding spills
// into a second chunk. The million-byte message runs through many chunks.
TEST(Sha256, PublishedDigests) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.message.data(), c.message.size()), c.digest) << c.message.size();
    }
}

// Piece sizes go 1, 4, 7 up to 70, then wrap to 3. Pieces larger than 64 bytes fill a whole chunk
// and start the next one in a single add.
TEST(Sha256, PiecesHashLikeTheWhole) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
    Sha256 pieces;
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step % 70 + 3) {
        // The last piece is clipped to the bytes that remain.
        pieces.add(text.data() + at, std::min(step, text.size() - at));
    }
    EXPECT_EQ(pieces.hexDigest(), sha256Hex(text.data(), text.size()));
}

TEST(Sha256, SamplesAreLittleEndian) {
    // 0x0102 must hash as 02 01, and -2 as FE FF.
    const int16_t samples[] = {0x0102, -2};
    const uint8_t bytes[] = {0x02, 0x01, 0xFE, 0xFF};
    Sha256 hash;
    hash.addSamples(samples, 2);
    EXPECT_EQ(hash.hexDigest(), sha256Hex(bytes, sizeof bytes));
}
