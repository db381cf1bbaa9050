// A voice's wavetable oscillator: a spectrum of up to 65 partials (cached),
// drifted through the sine table, turned into a 512-sample single cycle by
// an inverse FFT, and played as up to ten detuned unison pairs.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

struct KernelTable;
struct SynthTables;
struct Instrument;
struct ModMatrix;
struct Voice;
struct UnisonBatch;
struct UnisonPairs;
struct SharedSpectrum;

const uint32_t SPECTRUM_BINS = 512;
const uint32_t MAX_HARMONICS = 64;
const uint32_t WAVETABLE_SIZE = 512;
const uint32_t MAX_UNISON_PAIRS = 10;

struct UnisonOscillator {
    float driftTime;
    float phases[2 * MAX_UNISON_PAIRS];  // left, right per pair, in cycles
    float stepLeft;
    float stepRight;
    alignas(16) float spectrum[2 * SPECTRUM_BINS];
    alignas(16) float driftedSpectrum[2 * SPECTRUM_BINS];
    alignas(16) float wavetable[2 * WAVETABLE_SIZE];
    uint32_t cachedHarmonics;
    float cachedSpacing;
    float cachedDamp;
    float cachedBandwidth;

    // Random start phases and drift time (21 draws from the tick count).
    void reset();
    // A spectrum the shared one holds for the same values is copied from
    // it; one built here is left there for the other voices.
    void buildSpectrum(const SynthTables& tables, const float* params, const ModMatrix& mod,
                       SharedSpectrum* shared = nullptr);
    bool driftSpectrum(const SynthTables& tables, const float* params);
    // The drift stage's weights over every bin, on a chosen path (the same
    // bits on each).
    void driftBins(const SynthTables& tables, float depth, float timeScaled, const KernelTable& kernels);
    void buildWavetable(bool useDrifted);
    // Its first half: the spectrum copied and transformed, not normalised.
    void transformSpectrum(bool useDrifted);
    // Adds one block into buffer; false (and nothing added) when silent. One
    // voice on its own, for the tests and benchmarks: the engine queues.
    bool render(const SynthTables& tables, const float* params, const Voice& voice,
                float velocityScale, StereoBuffer buffer);
    // The same, queued: the block is added when the batch runs.
    bool queue(const SynthTables& tables, const float* params, const Voice& voice, float velocityScale,
               StereoBuffer buffer, UnisonBatch& batch);
    // The block's pairs as a job (steps into the two arrays of
    // MAX_UNISON_PAIRS); false, and no job, when silent.
    bool prepare(const SynthTables& tables, const float* params, const Voice& voice, float velocityScale,
                 StereoBuffer buffer, UnisonPairs* job, float* stepsLeft, float* stepsRight);
};

// 512-point complex FFT with positive exponent, in place on 1,024 floats
// (16-byte aligned).
void inverseFft(float* data);
// The factor OSC_OCTAVE puts on the note's frequency: 16 at 0 down to 1/16
// at 1 (round(8 v) octave steps; 1 at 0.5).
float octaveFactor(float v);
// Real parts to a peak of 1, then the mean removed.
void normalizeWavetable(float* data);
// Two tables, each exactly as normalizeWavetable leaves it.
void normalizeWavetables(float* first, float* second);
