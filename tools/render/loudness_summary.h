// What a render says of its own loudness when it ends: its length, the peak,
// how many samples sit at full scale, the integrated loudness and the true
// peak (the last two from libebur128 where the build has it), e.g.
// "wrote mysong.wav: 0:48.4, peak -0.3 dBFS, 0 clipped, -14.2 LUFS, -1.3 dBTP".
#pragma once
#include <cstdint>
#include <string>

struct LoudnessSummary {
    void* meter;  // the loudness library's state; null without it
    uint64_t frames;
    uint64_t clipped;  // 16-bit samples at either end of the range
    float peak;        // largest magnitude written, 1.0 full scale

    bool open();  // false only when the library refused to start (out of memory)
    void close();
    // One block as written: the 16-bit samples, and where the file holds
    // floats, the float samples it holds (interleaved; null otherwise).
    void add(const int16_t* pcm, const float* samples, uint32_t frames);
    // "0:48.4, peak -0.3 dBFS, 0 clipped, -14.2 LUFS, -1.3 dBTP"; the
    // clipped share is given when it is not zero.
    std::string describe() const;
    // Share of the samples at full scale.
    double clippedShare() const;
};

// Over this share of clipped samples a render warns and names the loudest
// instrument.
const double CLIPPED_SHARE_WARNING = 0.001;
