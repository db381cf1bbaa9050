// Where the voice lowpass runs away. The ladder's resonance feeds the
// unclipped fourth stage back, so its loop is linear: with the voice
// filter's own coefficients (k, p, r from VoiceFilter::setup) the loop is
// unstable exactly when a root of z (z + k)^4 + r p^4 (z + 1)^4 lies on or
// outside the unit circle, and then any input grows until the state is
// infinite.
#pragma once

// The cutoff and resonance parameters as the voice hands them to the
// filter (byte * 0.01 times the routes' product; clamped inside).
bool lowpassRunsAway(float cutoff, float resonance);

// The lowest resonance parameter at which the ladder runs away at this
// cutoff, to within 1e-6; above 0.9 (the filter's limit) when it never does.
float lowpassRunawayResonance(float cutoff);

// Whether some cutoff in [cutoffLow, cutoffHigh] runs away at the
// resonance resonanceHigh: the question for a voice whose routes move the
// cutoff and resonance within these bounds.
bool lowpassRunawayReachable(float cutoffLow, float cutoffHigh, float resonanceHigh, float& cutoffFound);
