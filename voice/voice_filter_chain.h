// One frame of the voice filter, the one body every form of it runs: the
// ladder lowpass with its cubic clip on the output, then the biquad
// highpass, over any lane type whose lanes each carry one channel of one
// voice. The single voice's filter runs it on two lanes, the grouped
// kernels on a vector's width. Internal linkage, so each target's file
// compiles its own copy.
#pragma once

namespace {

const float FILTER_CLIP_SIXTH = 0.16666667f;

template <typename Lanes>
struct FilterChain {
    Lanes k, p, r, prevIn, s1, s2, s3, s4;
    Lanes a1, a2, b0, b1, b2, in1, in2, out1, out2;

    // One frame through the lowpass, then the highpass.
    template <bool LOWPASS, bool HIGHPASS>
    [[gnu::always_inline]] inline Lanes step(Lanes frame) {
        if (LOWPASS) {
            const Lanes x = frame - r * s4;
            const Lanes y1 = (p * prevIn + p * x) - k * s1;
            const Lanes y2 = (p * s1 + p * y1) - k * s2;
            const Lanes y3 = (p * s2 + p * y2) - k * s3;
            const Lanes y4 = (p * s3 + p * y3) - k * s4;
            prevIn = x;
            s1 = y1;
            s2 = y2;
            s3 = y3;
            s4 = y4;
            // The clip shapes the output only; the feedback takes the bare y4.
            frame = y4 - ((y4 * y4) * y4) * Lanes::splat(FILTER_CLIP_SIXTH);
        }
        if (HIGHPASS) {
            const Lanes y = (((b1 * in1 + b0 * frame) + b2 * in2) - a1 * out1) - a2 * out2;
            in2 = in1;
            in1 = frame;
            out2 = out1;
            out1 = y;
            frame = y;
        }
        return frame;
    }
};

// The chain's state in the order of the record's (VoiceFilter's
// LOWPASS_STATE and HIGHPASS_STATE).
template <typename Lanes>
constexpr Lanes FilterChain<Lanes>::*LOWPASS_CHAIN_STATE[] = {
    &FilterChain<Lanes>::prevIn, &FilterChain<Lanes>::s1, &FilterChain<Lanes>::s2, &FilterChain<Lanes>::s3,
    &FilterChain<Lanes>::s4};
template <typename Lanes>
constexpr Lanes FilterChain<Lanes>::*HIGHPASS_CHAIN_STATE[] = {
    &FilterChain<Lanes>::in1, &FilterChain<Lanes>::in2, &FilterChain<Lanes>::out1, &FilterChain<Lanes>::out2};

}  // namespace
