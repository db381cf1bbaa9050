// Round-to-nearest-even of a float to a table index, inlined for the hot
// loops of the wavetable stages. Gives the same results as roundToInt:
// out-of-range and NaN values give the most negative integer.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

// The SSE conversion rounds in the current mode, which is to nearest.
inline int32_t nearestIndex(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
#else
#include "support/maths.h"

inline int32_t nearestIndex(float x) { return roundToInt(x); }
#endif
