// The drift stage's constants (its kernel is wavetable/spectrum_drift_kernel.h).
#pragma once
#include <cstdint>

// A bin's turn picks one of the sine table's first 512 entries (half its
// period); the imaginary weight sits an eighth of the period after the real one.
const uint32_t DRIFT_INDEX_MASK = 511;
const uint32_t DRIFT_QUADRATURE_OFFSET = 128;
