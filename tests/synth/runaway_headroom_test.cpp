// The runaway bound leaves music alone: the loudest voice of the piece and
// of every pinned song peaks at least 12 dB under the bound applied to it.
#include <gtest/gtest.h>

#include <cmath>

#include "support/pinned_songs.h"
#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"

namespace {

const uint32_t PIECE_BLOCKS = 15225;

// The largest voice peak over a render as a share of the bound each voice
// was held to, both in output units.
double loudestVoiceShareOfBound(const std::vector<uint8_t>* image, uint32_t blocks, uint32_t tick) {
    SynthFixture f(tick);
    if (image) {
        f.load(*image);
    } else {
        f.synth->loadSong();
    }
    f.synth->play();
    double loudest = 0.0;
    for (uint32_t b = 0; b < blocks; ++b) {
        f.block();
        for (Instrument* instrument : f.synth->instruments) {
            if (!instrument) continue;
            const float scale = gainFromParam(instrument->params[VOLUME]) * instrument->outputScale;
            const double bound = double(runawayBoundLevel(runawayBoundExponent(scale))) * scale;
            for (uint32_t n = 0; n < instrument->blockVoices.count; ++n) {
                const double peak = double(blockPeak(instrument->voiceBuffer(n))) * scale;
                loudest = std::fmax(loudest, peak / bound);
            }
        }
    }
    return loudest;
}

}  // namespace

TEST(RunawayHeadroom, TheLoudestVoiceStaysTwelveDecibelsUnderTheBound) {
    const double twelveDecibels = 1.0 / 4.0;
    EXPECT_LT(loudestVoiceShareOfBound(nullptr, PIECE_BLOCKS, 1000), twelveDecibels) << "the piece";
    for (const PinnedSong& song : PINNED_SONGS) {
        std::vector<uint8_t> image = buildSongImage(song.tempo, song.build());
        EXPECT_LT(loudestVoiceShareOfBound(&image, song.blocks, PINNED_SONG_TICK), twelveDecibels)
            << song.name;
    }
}
