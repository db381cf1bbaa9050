// The drift stage's bins eight at a time on AVX2: the same index, the same
// two sine-table weights and the same products as bin by bin.
#pragma once
#include <cstdint>

// A bin's turn picks one of the sine table's first 512 entries (half its
// period); the imaginary weight sits an eighth of the period after the real one.
const uint32_t DRIFT_INDEX_MASK = 511;
const uint32_t DRIFT_QUADRATURE_OFFSET = 128;

// Weights the bins from 0 while eight remain; returns the first bin not
// done. The plain form does none: the caller's loop takes every bin.
uint32_t driftBinsNone(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                       float depth, float timeScaled);
uint32_t driftBinsAvx2(const float* sine, const float* randomSine, const float* spectrum, float* drifted,
                       float depth, float timeScaled);
