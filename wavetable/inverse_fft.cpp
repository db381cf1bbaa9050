// Spectrum to single cycle: a 512-point radix-2 transform with positive
// exponent and no 1/512 factor (twiddles made by repeated rotation, kept in
// a table), then the real parts scaled to a peak of 1 with the mean removed.
#include "wavetable/inverse_fft.h"

#include <cmath>
#include <cstring>

#include "support/maths.h"
#include "support/memory.h"
#include "synth/kernel_table.h"
#include "wavetable/unison_oscillator.h"

static_assert(FFT_FLOATS == 2 * WAVETABLE_SIZE, "the transform's size is the wavetable's");
// A near-silent table is lifted by at most this much.
static const float PEAK_FLOOR = 0.00001f;

static constexpr uint32_t reversedBits(uint32_t index) {
    uint32_t reversed = 0;
    for (uint32_t bit = 0; bit < FFT_STAGES; ++bit) {
        reversed = (reversed << 1) | (index & 1u);
        index >>= 1;
    }
    return reversed;
}

uint32_t reverseTableIndex(uint32_t index) { return reversedBits(index); }

// The permutation's swaps (float offsets, first below second), in the order
// the scan from index 1 up meets them; made by the compiler, once.
struct BitReversalSwaps {
    uint16_t first[WAVETABLE_SIZE / 2];
    uint16_t second[WAVETABLE_SIZE / 2];
    uint32_t count;
};

static constexpr BitReversalSwaps makeSwaps() {
    BitReversalSwaps swaps = {};
    for (uint32_t i = 2; i < FFT_FLOATS - 2; i += 2) {
        uint32_t j = 2 * reversedBits(i / 2);
        if (i < j) {
            swaps.first[swaps.count] = uint16_t(i);
            swaps.second[swaps.count] = uint16_t(j);
            swaps.count += 1;
        }
    }
    return swaps;
}

static constexpr BitReversalSwaps SWAPS = makeSwaps();

// Each stage's twiddles (real, imaginary), made by repeated rotation from
// the stage's angle exactly as a running rotation makes them; the stage
// with span s starts at float 2 * (s / 2 - 1).
struct TwiddleTable {
    float values[2 * (WAVETABLE_SIZE - 1)];
};

static TwiddleTable makeTwiddleTable() {
    TwiddleTable table = {};
    uint32_t span = 2;
    for (uint32_t stage = 0; stage < FFT_STAGES; ++stage) {
        float theta = PI / float(span / 2);
        float s, c;
        Math::sinCos(theta, &s, &c);
        float wr = 1.0f;
        float wi = 0.0f;
        float* twiddles = table.values + 2 * (span / 2 - 1);
        for (uint32_t m = 0; m < span; m += 2) {
            twiddles[m] = wr;
            twiddles[m + 1] = wi;
            float nextWr = c * wr - s * wi;
            float nextWi = wi * c + s * wr;
            wr = nextWr;
            wi = nextWi;
        }
        span = 2 * span;
    }
    return table;
}

static const TwiddleTable& twiddleTable() {
    static const TwiddleTable table = makeTwiddleTable();
    return table;
}

void inverseFft(float* data) { inverseFftWith(data, kernels()); }

void inverseFftWith(float* data, const KernelTable& kernels) {
    // Each complex value moves as one 64-bit word: the same bits, half the moves.
    for (uint32_t n = 0; n < SWAPS.count; ++n) {
        float* first = data + SWAPS.first[n];
        float* second = data + SWAPS.second[n];
        uint64_t a, b;
        std::memcpy(&a, first, sizeof a);
        std::memcpy(&b, second, sizeof b);
        std::memcpy(first, &b, sizeof b);
        std::memcpy(second, &a, sizeof a);
    }
    kernels.inverseFftStages(data, twiddleTable().values);
}

// The gain that brings the largest magnitude to 1 (a NaN is never taken:
// the same number in any order, so eight running maxima, then the largest
// of them).
static float peakGain(const float* data) {
    float peaks[8] = {};
    for (uint32_t q = 0; q < WAVETABLE_SIZE; q += 8) {
        for (uint32_t n = 0; n < 8; ++n) peaks[n] = Math::max(std::fabs(data[2 * (q + n)]), peaks[n]);
    }
    float peak = 0.0f;
    for (float p : peaks) peak = Math::max(p, peak);
    if (peak < PEAK_FLOOR) peak = PEAK_FLOOR;
    return 1.0f / peak;
}

static void removeMean(float* data, float sum) {
    float mean = sum * 0.001953125f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) data[2 * q] = data[2 * q] - mean;
}

void normalizeWavetable(float* data) {
    float gain = peakGain(data);
    float sum = 0.0f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) {
        data[2 * q] = data[2 * q] * gain;
        sum = sum + data[2 * q];
    }
    removeMean(data, sum);
}

void normalizeWavetables(float* first, float* second) {
    float gainFirst = peakGain(first);
    float gainSecond = peakGain(second);
    // Each sum is a chain of 512 additions; side by side, the two take the
    // time of one.
    float sumFirst = 0.0f, sumSecond = 0.0f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) {
        first[2 * q] = first[2 * q] * gainFirst;
        sumFirst = sumFirst + first[2 * q];
        second[2 * q] = second[2 * q] * gainSecond;
        sumSecond = sumSecond + second[2 * q];
    }
    removeMean(first, sumFirst);
    removeMean(second, sumSecond);
}

void UnisonOscillator::buildWavetable(bool useDrifted) {
    transformSpectrum(useDrifted);
    normalizeWavetable(wavetable);
}

void UnisonOscillator::transformSpectrum(bool useDrifted) {
    copyMemory(wavetable, useDrifted ? driftedSpectrum : spectrum, sizeof(wavetable));
    inverseFft(wavetable);
}
