// The stability test is the Schur-Cohn reduction: a polynomial has every
// root inside the unit circle when its constant term is smaller than its
// leading one and the reduced polynomial of one degree less has too.
#include "lowpass_runaway.h"

#include <cmath>

#include "synth/constants.h"
#include "synth/synth_tables.h"
#include "voice/voice_filter.h"

namespace {

const int DEGREE = 5;
// Cutoffs tried between the ends of a reachable range: the runaway band is
// about a tenth of the range wide, this finds it to a quarter of a byte.
const int CUTOFF_STEPS = 400;

const SynthTables& tablesAtSampleRate() {
    // The filter's set-up reads only the sample rate.
    static SynthTables tables;
    tables.sampleRate = SAMPLE_RATE;
    return tables;
}

bool allRootsInside(const double* coefficients) {
    double a[DEGREE + 1];
    for (int i = 0; i <= DEGREE; ++i) a[i] = coefficients[i];
    for (int n = DEGREE; n > 0; --n) {
        if (!(std::fabs(a[0]) < std::fabs(a[n]))) return false;
        double reduced[DEGREE + 1];
        for (int i = 0; i < n; ++i) reduced[i] = a[n] * a[i + 1] - a[0] * a[n - 1 - i];
        for (int i = 0; i < n; ++i) a[i] = reduced[i];
    }
    return true;
}

// z (z + k)^4 + r p^4 (z + 1)^4, lowest power first.
bool stable(float k, float p, float r) {
    const double binomial[5] = {1, 4, 6, 4, 1};
    double coefficients[DEGREE + 1] = {};
    double gain = double(r) * std::pow(double(p), 4);
    for (int i = 0; i <= 4; ++i) {
        coefficients[i + 1] += binomial[i] * std::pow(double(k), 4 - i);
        coefficients[i] += gain * binomial[i];
    }
    return allRootsInside(coefficients);
}

}  // namespace

bool lowpassRunsAway(float cutoff, float resonance) {
    VoiceFilter filter = {};
    filter.setup(tablesAtSampleRate(), cutoff, resonance, FILTER_LOWPASS);
    return !stable(filter.lpK, filter.lpP, filter.lpR);
}

float lowpassRunawayResonance(float cutoff) {
    if (!lowpassRunsAway(cutoff, MAX_RESONANCE)) return 1.0f;
    if (lowpassRunsAway(cutoff, 0.0f)) return 0.0f;
    float stableBelow = 0.0f, runsAt = MAX_RESONANCE;
    while (runsAt - stableBelow > 1e-6f) {
        float middle = (stableBelow + runsAt) * 0.5f;
        (lowpassRunsAway(cutoff, middle) ? runsAt : stableBelow) = middle;
    }
    return runsAt;
}

bool lowpassRunawayReachable(float cutoffLow, float cutoffHigh, float resonanceHigh, float& cutoffFound) {
    for (int i = 0; i <= CUTOFF_STEPS; ++i) {
        float cutoff = cutoffLow + (cutoffHigh - cutoffLow) * float(i) / float(CUTOFF_STEPS);
        if (i == CUTOFF_STEPS) cutoff = cutoffHigh;
        if (lowpassRunsAway(cutoff, resonanceHigh)) {
            cutoffFound = cutoff;
            return true;
        }
        if (cutoffLow == cutoffHigh) break;
    }
    return false;
}
