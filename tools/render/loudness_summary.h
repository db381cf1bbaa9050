// What a render says of its own loudness when it ends: its length, the peak,
// how many samples sit at full scale, the integrated loudness and the true
// peak (the last two from libebur128 where the build has it), e.g.
// "wrote mysong.wav: 0:48.4, peak -0.3 dBFS, 0 clipped, -14.2 LUFS, -1.3 dBTP".
#pragma once
#include <cstdint>
#include <string>

// What a summary measures beside the length, peak and clipped samples. The
// true peak is the library's dearest figure (it oversamples): the mix has
// it, the stems do without.
enum LoudnessFigures { FIGURES_NONE, FIGURES_LOUDNESS, FIGURES_LOUDNESS_AND_TRUE_PEAK };

struct LoudnessSummary {
    void* meter;  // the loudness library's state; null without it
    LoudnessFigures figures;
    uint64_t frames;
    uint64_t clipped;  // 16-bit samples at either end of the range
    float peak;        // largest magnitude written, 1.0 full scale
    double energy;     // sum of the squared 16-bit samples

    // False only when the library refused to start (out of memory).
    bool open(LoudnessFigures wanted = FIGURES_LOUDNESS_AND_TRUE_PEAK);
    void close();
    // One block as written: the 16-bit samples, and where the file holds
    // floats, the float samples it holds (interleaved; null otherwise).
    void add(const int16_t* pcm, const float* samples, uint32_t frames);
    // "0:48.4, peak -0.3 dBFS, 0 clipped, -14.2 LUFS, -1.3 dBTP"; the
    // clipped share is given when it is not zero.
    std::string describe() const;
    // Share of the samples at full scale.
    double clippedShare() const;
    // Integrated loudness in LUFS; -inf when silent or not measured.
    double integratedLoudness() const;
};

// A clipped sample sits at either end of the 16-bit range (as
// tools/analyse_mix.py counts them).
inline bool isClippedSample(int16_t sample) { return sample == 32767 || sample == -32768; }

// "-14.2 LUFS", "+0.3 dBFS", "-inf dBTP": one decimal, a sign over zero.
std::string decibelText(double value, const char* unit);
