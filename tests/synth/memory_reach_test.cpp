// Memory follows the song: an effect's buffers hold what its parameters can
// reach, not the worst any song could ask for. The largest images of ten
// effects on each of 32 instruments render in a child process whose peak
// resident size is read through getrusage.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "support/song_builder.h"
#include "support/synth_fixture.h"
#include "synth/param_id.h"

namespace {

const uint64_t MEMORY_LIMIT_KIB = 256 * 1024;
const uint32_t ONE_SECOND_BLOCKS = 87;

std::vector<uint8_t> tenEffectsEach(uint8_t kindByte) {
    std::vector<ImageInstrument> instruments;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        ImageInstrument i = audibleInstrument();
        for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) i.params[EFFECT_KIND_0 + n] = kindByte;
        i.params[DELAY_TIME_LEFT] = 100;  // a second: the longest the plugin's knobs reach
        i.params[DELAY_TIME_RIGHT] = 100;
        i.params[DELAY_FEEDBACK] = 50;
        i.events = {{0, uint8_t(36 + k), 100}};
        instruments.push_back(i);
    }
    return buildSongImage(120, instruments);
}

// Renders a second of the image in a child; its peak resident size in KiB.
long childPeakKib(const std::vector<uint8_t>& image) {
    const pid_t child = fork();
    if (child == 0) {
        {
            SynthFixture f;
            f.load(image);
            f.synth->play();
            for (uint32_t b = 0; b < ONE_SECOND_BLOCKS; ++b) f.block();
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace

TEST(MemoryReach, TheLargestImagesRenderInUnder256MiB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory swamps the figure";
#endif
    const struct {
        const char* name;
        uint8_t kindByte;
    } cases[] = {
        {"ten choruses on each of 32 instruments", 30},
        {"ten one-second delays on each of 32 instruments", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long peak = childPeakKib(tenEffectsEach(c.kindByte));
        ASSERT_GT(peak, 0);
        std::printf("%s: %ld KiB at peak\n", c.name, peak);
        EXPECT_LT(uint64_t(peak), MEMORY_LIMIT_KIB) << peak << " KiB";
    }
}
