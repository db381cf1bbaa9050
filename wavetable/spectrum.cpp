// The voice's harmonic spectrum: up to 65 partials, each a two-sided
// exponential peak whose width grows and whose height falls with the partial
// number, cached while its parameters stay put; and the drift stage, which
// weights every bin's real and imaginary part with two sine-table entries.
#include <cmath>

#include "synth/kernel_table.h"
#include "support/maths.h"
#include "support/memory.h"
#include "synth/param_id.h"
#include "synth/synth_tables.h"
#include "voice/mod_matrix.h"
#include "wavetable/shared_spectrum.h"
#include "wavetable/spectrum_drift.h"
#include "wavetable/unison_oscillator.h"

// Parameters closer than this to the cached ones reuse the spectrum.
static const float CACHE_TOLERANCE = 0.0001f;
// A partial reaches five widths either side of its position.
static const float PROFILE_REACH = 5.0f;
static const float BASE_WIDTH = 0.3f;
// A drift time this close to 0 turns the drift stage off.
static const float DRIFT_MINIMUM = 0.0001f;

void UnisonOscillator::buildSpectrum(const SynthTables& tables, const float* params, const ModMatrix& mod,
                                     SharedSpectrum* shared) {
    float spacing = params[SPECTRUM_SPACING] * 4.0f;
    float bandwidth = mod.product(TARGET_SPECTRUM_BANDWIDTH) * params[SPECTRUM_BANDWIDTH];
    float damp = mod.product(TARGET_SPECTRUM_DAMP) * params[SPECTRUM_DAMP];
    int32_t rounded =
        roundToInt((mod.product(TARGET_SPECTRUM_HARMONICS) * params[SPECTRUM_HARMONICS]) * 64.0f);
    // Unsigned on purpose: a negative count asks for the most partials.
    uint32_t harmonics = Math::min(uint32_t(rounded), MAX_HARMONICS) + 1;

    // A NaN difference fails the comparison and so counts as a change.
    if (harmonics == cachedHarmonics && std::fabs(cachedDamp - damp) < CACHE_TOLERANCE &&
        std::fabs(cachedSpacing - spacing) < CACHE_TOLERANCE &&
        std::fabs(cachedBandwidth - bandwidth) < CACHE_TOLERANCE) {
        return;
    }

    zeroMemory(driftedSpectrum, sizeof(driftedSpectrum));
    cachedHarmonics = harmonics;
    cachedSpacing = spacing;
    cachedDamp = damp;
    cachedBandwidth = bandwidth;
    if (shared && shared->holds(harmonics, spacing, damp, bandwidth)) {
        copyMemory(spectrum, shared->spectrum, sizeof(spectrum));
        return;
    }
    zeroMemory(spectrum, sizeof(spectrum));

    // Partial by partial, each adding into the bins it reaches: every bin
    // still sums its partials from the first to the last, from 0.
    const float* __restrict decay = tables.expDecayTable;
    float falloff = damp + 1.0f;
    for (uint32_t i = 1; i <= harmonics; ++i) {
        float number = float(i);
        float position = (((number * 0.001953125f) * 1024.0f) - 1.0f) * spacing + 1.0f;
        float width = number * bandwidth + BASE_WIDTH;
        // A width of zero reaches no bin; a negative one is treated the same.
        if (!(width > 0.0f)) continue;
        float amplitude = 1.0f / Math::pow(number, falloff);

        // Bins that can pass the reach test, with a margin for rounding.
        double reach = double(PROFILE_REACH) * double(width) + 2.0;
        double low = double(position) - reach;
        double high = double(position) + reach;
        int32_t first = low > 0.0 ? (low < double(SPECTRUM_BINS) ? int32_t(low) : int32_t(SPECTRUM_BINS)) : 0;
        int32_t last = high < double(SPECTRUM_BINS - 1) ? (high > -1.0 ? int32_t(high) + 1 : -1)
                                                         : int32_t(SPECTRUM_BINS - 1);
        for (int32_t b = first; b <= last; ++b) {
            float distance = std::fabs(position - float(b)) / width;
            if (distance < PROFILE_REACH) {
                float profile = decay[roundToInt((distance * 0.2f) * 1023.0f)];
                spectrum[2 * b] = spectrum[2 * b] + profile * amplitude;
            }
        }
    }
    for (uint32_t b = 0; b < SPECTRUM_BINS; ++b) spectrum[2 * b + 1] = spectrum[2 * b];
    // Bin 0 is a fixed constant offset, whatever the partials put there.
    spectrum[0] = 1.0f;
    spectrum[1] = 0.0f;
    if (shared) shared->store(harmonics, spacing, damp, bandwidth, spectrum);
}

// Bin i turns by ((1 - randomSine[i] depth) timeScaled) (i / 512), rounded;
// its real value takes the sine table's entry at the turn, its imaginary one
// the entry a quarter turn on (wavetable/spectrum_drift_kernel.h).
void UnisonOscillator::driftBins(const SynthTables& tables, float depth, float timeScaled,
                                 const KernelTable& kernels) {
    kernels.driftBins(tables.sineTable, tables.randomSineTable, spectrum, driftedSpectrum, depth, timeScaled);
}

bool UnisonOscillator::driftSpectrum(const SynthTables& tables, const float* params) {
    if (std::fabs(driftTime) < DRIFT_MINIMUM) return false;

    float depth = params[SPECTRUM_DRIFT];
    float timeScaled = driftTime * 512.0f;
    driftBins(tables, depth, timeScaled, kernels());
    driftedSpectrum[0] = 1.0f;
    driftedSpectrum[1] = 0.0f;

    driftTime = Math::pow(depth, 3.0f) * 0.01f + driftTime;
    return true;
}
