// The drift stage's bins eight at a time on AVX2: the same index, the same
// two sine-table weights and the same products as bin by bin.
#pragma once
#include <cstdint>

// Weights the bins from 0 while eight remain; returns the first bin not
// done. The plain form does none: the caller's loop takes every bin.
uint32_t driftBinsNone(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                       float depth, float timeScaled);
uint32_t driftBinsAvx2(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                       float depth, float timeScaled);
