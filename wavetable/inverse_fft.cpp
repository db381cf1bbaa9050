// Spectrum to single cycle: a 512-point radix-2 transform with positive
// exponent and no 1/512 factor (twiddles by repeated rotation, not from a
// table), then the real parts scaled to a peak of 1 with the mean removed.
#include "wavetable/inverse_fft.h"

#include <cmath>

#include "support/float_lanes.h"
#include "support/maths.h"
#include "support/memory.h"
#include "wavetable/unison_oscillator.h"

static const uint32_t FFT_STAGES = 9;  // log2 of WAVETABLE_SIZE
static const uint32_t FFT_FLOATS = 2 * WAVETABLE_SIZE;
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

void inverseFft(float* data) {
    for (uint32_t n = 0; n < SWAPS.count; ++n) {
        const uint32_t i = SWAPS.first[n], j = SWAPS.second[n];
        float re = data[i];
        float im = data[i + 1];
        data[i] = data[j];
        data[i + 1] = data[j + 1];
        data[j] = re;
        data[j + 1] = im;
    }

    uint32_t span = 2;
    for (uint32_t stage = 0; stage < FFT_STAGES; ++stage) {
        uint32_t step = 2 * span;
        float theta = PI / float(span / 2);
        float s, c;
        Math::sinCos(theta, &s, &c);
        float wr = 1.0f;
        float wi = 0.0f;
        for (uint32_t m = 0; m < span; m += 2) {
            // One complex value in the low two lanes (the upper two are never
            // stored); tr = re*wr + im*(-wi) is the same number as re*wr - im*wi.
            const FloatLanes twiddle = FloatLanes::splat(wr);
            const FloatLanes crossed = FloatLanes::set(-wi, wi, 0.0f, 0.0f);
            for (uint32_t i = m; i < FFT_FLOATS; i += step) {
                uint32_t j = i + span;
                FloatLanes upper = FloatLanes::loadPair(&data[j]);
                FloatLanes t = upper * twiddle + upper.swappedPair() * crossed;
                FloatLanes lower = FloatLanes::loadPair(&data[i]);
                FloatLanes::storePair(&data[j], lower - t);
                FloatLanes::storePair(&data[i], lower + t);
            }
            float nextWr = c * wr - s * wi;
            float nextWi = wi * c + s * wr;
            wr = nextWr;
            wi = nextWi;
        }
        span = step;
    }
}

void normalizeWavetable(float* data) {
    float peak = 0.0f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) peak = Math::max(std::fabs(data[2 * q]), peak);
    if (peak < PEAK_FLOOR) peak = PEAK_FLOOR;

    float gain = 1.0f / peak;
    float sum = 0.0f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) {
        data[2 * q] = data[2 * q] * gain;
        sum = sum + data[2 * q];
    }
    float mean = sum * 0.001953125f;
    for (uint32_t q = 0; q < WAVETABLE_SIZE; ++q) data[2 * q] = data[2 * q] - mean;
}

void UnisonOscillator::buildWavetable(bool useDrifted) {
    copyMemory(wavetable, useDrifted ? driftedSpectrum : spectrum, sizeof(wavetable));
    inverseFft(wavetable);
    normalizeWavetable(wavetable);
}
