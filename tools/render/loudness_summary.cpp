/*
 * Accumulates a render's loudness figures block by block. add counts clipped 16-bit samples,
 * tracks the peak magnitude and the sum of squares, and, where libebur128 is built in, feeds a
 * stereo meter at SAMPLE_RATE. describe turns all of it into one line. open resets every figure
 * and must come before add; close frees the meter.
 */
#include "loudness_summary.h"

#include <cmath>
#include <cstdio>

#if defined(QUILLMOOR_HAVE_EBUR128)
#include <ebur128.h>
#endif

#include "synth/constants.h"

// Dividing by 32768 maps -32768 to exactly -1.0.
static const float PCM_FULL_SCALE = 32768.0f;

bool LoudnessSummary::open(LoudnessFigures wanted) {
    meter = nullptr;
    figures = wanted;
    frames = 0;
    clipped = 0;
    peak = 0.0f;
    energy = 0.0;
#if defined(QUILLMOOR_HAVE_EBUR128)
    // FIGURES_NONE creates no meter, so describe then stops after the clipped count.
    if (figures == FIGURES_NONE) return true;
    int mode = EBUR128_MODE_I | (figures == FIGURES_LOUDNESS_AND_TRUE_PEAK ? EBUR128_MODE_TRUE_PEAK : 0);
    meter = ebur128_init(2, SAMPLE_RATE, mode);
    return meter != nullptr;
#else
    return true;
#endif
}

void LoudnessSummary::close() {
#if defined(QUILLMOOR_HAVE_EBUR128)
    if (meter) {
        ebur128_state* state = static_cast<ebur128_state*>(meter);
        // ebur128_destroy clears only the local copy it is given, so meter is cleared below as
        // well.
        ebur128_destroy(&state);
    }
#endif
    meter = nullptr;
}

void LoudnessSummary::add(const int16_t* pcm, const float* samples, uint32_t count) {
    // A block's squares fit 64 bits exactly: 1024 x 2^30.
    int64_t squares = 0;
    // count is in frames; the buffers are interleaved stereo, hence two samples a frame.
    for (uint32_t i = 0; i < 2 * count; ++i) {
        if (isClippedSample(pcm[i])) clipped += 1;
        // Where floats are given, the peak is taken from them, so it can exceed 1.0 where the
        // floats do.
        float magnitude = samples ? std::fabs(samples[i]) : std::fabs(float(pcm[i]) / PCM_FULL_SCALE);
        if (magnitude > peak) peak = magnitude;
        squares += int64_t(pcm[i]) * pcm[i];
    }
    energy += double(squares);
    frames += count;
#if defined(QUILLMOOR_HAVE_EBUR128)
    if (!meter) return;
    ebur128_state* state = static_cast<ebur128_state*>(meter);
    if (samples) {
        ebur128_add_frames_float(state, samples, count);
    } else {
        ebur128_add_frames_short(state, pcm, count);
    }
#endif
}

double LoudnessSummary::clippedShare() const {
    // For example, 10 clipped samples in 1000 frames (2000 samples) give 0.005; no frames give 0
    // rather than a division by zero.
    return frames ? double(clipped) / double(2 * frames) : 0.0;
}

double LoudnessSummary::integratedLoudness() const {
    double loudness = -INFINITY;
#if defined(QUILLMOOR_HAVE_EBUR128)
    // Any error status from the library reports -inf, the same as silence.
    if (meter && ebur128_loudness_global(static_cast<ebur128_state*>(meter), &loudness) != EBUR128_SUCCESS) {
        loudness = -INFINITY;
    }
#endif
    return loudness;
}

std::string decibelText(double value, const char* unit) {
    char text[48];
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "-inf %s", unit);
    } else {
        // Over full scale says so with its sign; a rounded zero is just 0.0.
        std::snprintf(text, sizeof text, value >= 0.05 ? "+%.1f %s" : "%.1f %s", value, unit);
    }
    return text;
}

std::string LoudnessSummary::describe() const {
    const double seconds = double(frames) / SAMPLE_RATE;
    // For 48.44 s, tenths is 484, which gives minutes 484/600 = 0, seconds 484/10 % 60 = 48 and
    // tenth 4: "0:48.4".
    const uint64_t tenths = uint64_t(std::floor(seconds * 10.0));
    char text[200];
    std::snprintf(text, sizeof text, "%u:%02u.%u, peak ", unsigned(tenths / 600),
                  unsigned(tenths / 10 % 60), unsigned(tenths % 10));
    std::string line = text;
    line += decibelText(peak > 0.0f ? 20.0 * std::log10(double(peak)) : -INFINITY, "dBFS");
    if (clipped == 0) {
        line += ", 0 clipped";
    } else {
        std::snprintf(text, sizeof text, ", %llu clipped (%.2f %%)", (unsigned long long)clipped,
                      100.0 * clippedShare());
        line += text;
    }
#if defined(QUILLMOOR_HAVE_EBUR128)
    if (meter) {
        ebur128_state* state = static_cast<ebur128_state*>(meter);
        line += ", " + decibelText(integratedLoudness(), "LUFS");
        if (figures != FIGURES_LOUDNESS_AND_TRUE_PEAK) return line;
        double truePeak = 0.0;
        // The reported true peak is the larger of the two channels; a channel the library fails to
        // report is skipped.
        for (unsigned channel = 0; channel < 2; ++channel) {
            double channelPeak = 0.0;
            if (ebur128_true_peak(state, channel, &channelPeak) == EBUR128_SUCCESS &&
                channelPeak > truePeak) {
                truePeak = channelPeak;
            }
        }
        line += ", " + decibelText(truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY, "dBTP");
    }
#endif
    return line;
}
