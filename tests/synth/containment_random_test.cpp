// Containment over many random, well-formed songs: it never changes a song
// in which nothing runs away, and where something does, nothing an
// instrument hands to the mix passes the bound or is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/runaway_bound.h"

namespace {

const uint32_t SONGS = 200;
const uint32_t BLOCKS = 130;  // 1.5 seconds
// The kind bytes run to 80 so that a slot is now and then left empty.
const uint32_t KIND_BYTE_TOP = 80;

ImageInstrument randomInstrument(std::mt19937& random, uint32_t byteTop) {
    std::uniform_int_distribution<uint32_t> byte(0, byteTop);
    std::uniform_int_distribution<uint32_t> kindByte(0, KIND_BYTE_TOP);
    ImageInstrument i;
    for (uint32_t p = 0; p < PARAM_COUNT; ++p) i.params[p] = uint8_t(byte(random));
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) i.params[EFFECT_KIND_0 + n] = uint8_t(kindByte(random));
    std::uniform_int_distribution<uint32_t> row(0, 3), note(24, 96), velocity(1, 127), notes(1, 5);
    uint32_t at = 0;
    for (uint32_t n = notes(random); n > 0; --n) {
        at += row(random);
        const uint8_t key = uint8_t(note(random));
        i.events.push_back({at, key, uint8_t(velocity(random))});
        at += 1 + row(random);
        i.events.push_back({at, key, 0});
    }
    return i;
}

struct StemWatch {
    const Synth* synth;
    float loudest;  // in output units
    bool finite;
};

void watchStem(void* context, uint32_t slot, StereoBuffer block) {
    auto* watch = static_cast<StemWatch*>(context);
    const float scale = watch->synth->instruments[slot]->outputScale;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        for (float sample : {block.left[i], block.right[i]}) {
            if (!std::isfinite(sample)) watch->finite = false;
            watch->loudest = std::fmax(watch->loudest, std::fabs(sample) * scale);
        }
    }
}

struct RandomRender {
    std::vector<int16_t> pcm;
    StemWatch watch;
    bool warned = false;
};

RandomRender renderSong(const std::vector<uint8_t>& image, bool contained) {
    setRunawayContainment(contained);
    RandomRender out;
    SynthFixture f;
    f.load(image);
    out.watch = {f.synth.get(), 0.0f, true};
    f.synth->instrumentTap = watchStem;
    f.synth->instrumentTapContext = &out.watch;
    f.synth->play();
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        int16_t* pcm = f.block();
        out.pcm.insert(out.pcm.end(), pcm, pcm + 2 * BLOCK_FRAMES);
    }
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        const Instrument* instrument = f.synth->instruments[k];
        if (instrument && instrument->nonFinite.drops > 0) out.warned = true;
    }
    setRunawayContainment(true);
    return out;
}

}  // namespace

TEST(ContainmentRandomSongs, UnwarnedSongsAreUntouchedAndNoStemPassesTheBound) {
    std::mt19937 random(20261213);
    uint32_t unwarned = 0;
    for (uint32_t song = 0; song < SONGS; ++song) {
        SCOPED_TRACE(song);
        // Half the songs keep to the range sources and the plugin use.
        const uint32_t byteTop = song % 2 == 0 ? 100 : 255;
        std::uniform_int_distribution<uint32_t> count(1, 3), tempo(60, 200);
        std::vector<ImageInstrument> instruments;
        for (uint32_t n = count(random); n > 0; --n) instruments.push_back(randomInstrument(random, byteTop));
        const std::vector<uint8_t> image = buildSongImage(uint16_t(tempo(random)), instruments);

        RandomRender contained = renderSong(image, true);
        EXPECT_TRUE(contained.watch.finite);
        EXPECT_LT(contained.watch.loudest, RUNAWAY_BOUND);
        if (contained.warned) continue;
        unwarned += 1;
        RandomRender free = renderSong(image, false);
        EXPECT_EQ(contained.pcm, free.pcm);
    }
    // Enough songs stay in bounds for the comparison to mean something.
    EXPECT_GE(unwarned, SONGS / 10);
}
