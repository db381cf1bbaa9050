// The engine's kernels for one vector path, in one table: filled once for
// each path this processor and build can run, and looked up by the path in
// force. Every call site goes through the table; nothing else asks which
// path runs. Every entry gives the same bits on every path.
#pragma once
#include <cstdint>

#include "support/simd_path.h"
#include "synth/stereo_buffer.h"

struct CombStretch;
struct CombCoefficients;
struct DelayRun;
struct Equaliser;
struct EqualiserSettings;
struct FilterGroup;
struct NoteEvent;
struct ReverbGains;
struct UnisonBatch;
struct UnisonPairs;

struct KernelTable {
    SimdPath path;
    // Frames the reverb's stretch kernels take per vector step.
    uint32_t reverbStep;

    // Lane kernels, each written once over a lane type.
    void (*filterGroup)(const FilterGroup& group);
    void (*unisonPairs)(const UnisonPairs& pairs);
    void (*unisonBatch)(UnisonBatch& batch);
    void (*combStretch)(const CombStretch& stretch, const CombCoefficients& k);
    void (*allpassChain)(float* const* rings, float* channel, uint32_t frames);
    void (*reverbMix)(StereoBuffer buffer, const float* wetLeft, const float* wetRight, uint32_t frames,
                      const ReverbGains& gains);
    void (*delayRun)(const DelayRun& run);
    void (*mixAdd)(StereoBuffer dst, StereoBuffer src, uint32_t frames, float gain);
    bool (*channelWithinBound)(const float* samples, uint32_t boundExponent);
    uint32_t (*nextInWindow)(const NoteEvent* events, uint32_t start, uint32_t count, float from, float to);
    // Every bin's drift weights (see wavetable/spectrum.cpp).
    void (*driftBins)(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                      float depth, float timeScaled);
    uint32_t (*firstLoudRun)(const float* samples);
    void (*pcm16)(StereoBuffer src, int16_t* dst, float scale);

    // Stereo stages, written once over a four-lane stereo type.
    void (*equaliser)(Equaliser& eq, const EqualiserSettings& settings, StereoBuffer buffer, uint32_t frames);
    // The transform's butterfly stages after the bit reversal; `twiddles`
    // is the stage table (see wavetable/inverse_fft.cpp). AVX2 keeps a form
    // of its own (synth/kernels_avx2.cpp says why).
    void (*inverseFftStages)(float* data, const float* twiddles);
};

// The table of the path in force.
const KernelTable& kernels();
// The table of `path`, limited to what this processor and build can run.
const KernelTable& kernelsFor(SimdPath path);

// Each target's file fills its entries (kernel_table.cpp starts from the
// plain table and lets each wider target overwrite what it has).
void fillPlainKernels(KernelTable& table);
void fillSse2Kernels(KernelTable& table);
void fillAvx2Kernels(KernelTable& table);
void fillAvx512Kernels(KernelTable& table);
void fillSimd128Kernels(KernelTable& table);
