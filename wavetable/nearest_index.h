// Round-to-nearest-even of a float to a table index: roundToInt, under the
// name the wavetable stages read best with. Out-of-range and NaN values
// give the most negative integer.
#pragma once
#include <cstdint>

#include "support/maths.h"

inline int32_t nearestIndex(float x) { return roundToInt(x); }
