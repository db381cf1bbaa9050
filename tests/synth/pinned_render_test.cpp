// Pinned renders: SHA-256 checksums of the 16-bit samples of whole renders,
// the piece at two ticks and a table of small songs that together reach every
// parameter, effect and mode. Any change of one output bit fails here; a
// checksum changes only when the sound is meant to change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/pinned_songs.h"
#include "support/sha256.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"

namespace {

// The piece runs to its last event plus ten seconds, as the render tool
// renders it by default.
const uint32_t PIECE_BLOCKS = 15225;

// Pinned renders stay finite: their checksums are of sound from which
// nothing was dropped. A changed song may go where it likes.
std::string renderChecksum(const std::vector<uint8_t>* image, uint32_t blocks, uint32_t tick,
                           bool pinned = true) {
    SynthFixture f(tick);
    if (image) {
        f.load(*image);
    } else {
        f.synth->loadSong();
    }
    f.synth->play();
    Sha256 hash;
    for (uint32_t b = 0; b < blocks; ++b) hash.addSamples(f.block(), 2 * BLOCK_FRAMES);
    for (const Instrument* instrument : f.synth->instruments) {
        if (instrument && pinned) {
            EXPECT_EQ(instrument->nonFinite.drops, 0u);
        }
    }
    return hash.hexDigest();
}

// The same render as stretches ahead of the mix on several threads.
std::string aheadChecksum(uint32_t blocks, uint32_t tick, uint32_t threads) {
    SynthFixture f(tick);
    f.synth->loadSong();
    f.synth->setRenderThreads(threads);
    f.synth->play();
    Sha256 hash;
    auto add = [](void* context, const int16_t* pcm, StereoBuffer) {
        static_cast<Sha256*>(context)->addSamples(pcm, 2 * BLOCK_FRAMES);
        return true;
    };
    EXPECT_EQ(f.synth->renderBlocks(blocks, add, &hash), blocks);
    f.synth->setRenderThreads(1);
    return hash.hexDigest();
}

std::string songChecksum(const PinnedSong& song, const std::vector<ImageInstrument>& instruments,
                         bool pinned = true) {
    std::vector<uint8_t> image = buildSongImage(song.tempo, instruments);
    return renderChecksum(&image, song.blocks, PINNED_SONG_TICK, pinned);
}

bool isReserved(int p) {
    return p == RESERVED_1 || p == RESERVED_6 || (p >= RESERVED_19 && p <= RESERVED_22);
}

}  // namespace

TEST(PinnedRender, ThePieceAtTick1000) {
    EXPECT_EQ(renderChecksum(nullptr, PIECE_BLOCKS, 1000),
              "f48ebb1ff47661d971ca8b2d25c486dfba26caf0474dacf3511e14adb4798ebd");
}

TEST(PinnedRender, ThePieceAtTick2000) {
    EXPECT_EQ(renderChecksum(nullptr, PIECE_BLOCKS, 2000),
              "4ca24222cde65ef5d51045595e625e69458155342645902ba38d0826cb14804c");
}

TEST(PinnedRender, ThePieceAheadOfTheMixOnTwoAndThreeThreads) {
    for (uint32_t threads : {2u, 3u}) {
        EXPECT_EQ(aheadChecksum(PIECE_BLOCKS, 1000, threads),
                  "f48ebb1ff47661d971ca8b2d25c486dfba26caf0474dacf3511e14adb4798ebd")
            << threads;
    }
}

TEST(PinnedRender, SmallSongs) {
    for (const PinnedSong& song : PINNED_SONGS) {
        EXPECT_EQ(songChecksum(song, song.build()), song.checksum) << song.name;
    }
}

// Every pinned song stays under the runaway bound, the ones whose stages are
// loud on the way included: no instrument warns, and the render is the one
// without containment.
TEST(PinnedRender, NoPinnedSongRunsAway) {
    for (const PinnedSong& song : PINNED_SONGS) {
        SCOPED_TRACE(song.name);
        std::vector<uint8_t> image = buildSongImage(song.tempo, song.build());
        SynthFixture f(PINNED_SONG_TICK);
        f.load(image);
        f.synth->play();
        for (uint32_t b = 0; b < song.blocks; ++b) f.block();
        for (uint32_t k = 0; k < f.synth->instrumentCount; ++k) {
            EXPECT_EQ(f.synth->instruments[k]->nonFinite.drops, 0u) << "instrument " << k;
        }
        setRunawayContainment(false);
        EXPECT_EQ(songChecksum(song, song.build()), song.checksum);
        setRunawayContainment(true);
    }
}

// A parameter byte is changed to 0, or to 60 where it was 0: every byte that
// the engine reads moves the checksum of at least one song, and the reserved
// bytes move none.
TEST(PinnedRender, EveryParameterByteMovesAChecksum) {
    for (int p = 0; p < int(PARAM_COUNT); ++p) {
        bool moved = false;
        for (const PinnedSong& song : PINNED_SONGS) {
            std::vector<ImageInstrument> base = song.build();
            for (size_t k = 0; k < base.size() && !moved; ++k) {
                std::vector<ImageInstrument> changed = base;
                uint8_t& byte = changed[k].params[p];
                byte = byte == 0 ? 60 : 0;
                moved = songChecksum(song, changed, false) != song.checksum;
            }
            if (moved || isReserved(p)) break;
        }
        if (isReserved(p)) {
            EXPECT_FALSE(moved) << PARAM_NAMES[p];
        } else {
            EXPECT_TRUE(moved) << PARAM_NAMES[p];
        }
    }
}
