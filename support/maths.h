// Scalar single-precision maths. Transcendentals are evaluated in double and
// rounded once to float; the special cases are part of the contract
// (pow of a negative base is 0, max returns b when unordered, ...).
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const float PI = 3.14159265358979323846f;
const float TWO_PI = 6.28318530717958647692f;

namespace Math {
float pow(float base, float exponent);
float exp(float x);
float sinh(float x);
float log10(float x);
float sin(float x);
float cos(float x);
void sinCos(float x, float* sine, float* cosine);
// x - trunc(x / TWO_PI) * TWO_PI, exactly, rounded once; keeps the sign of x.
float wrapTwoPi(float x);
// a if a > b, else b: ties and NaNs give b.
inline float max(float a, float b) { return a > b ? a : b; }
inline uint32_t min(uint32_t a, uint32_t b) { return a < b ? a : b; }
// low if value < low; high if value > high; else value (NaN passes through).
inline float clamp(float low, float value, float high) {
    return value < low ? low : (value > high ? high : value);
}
inline uint32_t clamp(uint32_t low, uint32_t value, uint32_t high) {
    return value < low ? low : (value > high ? high : value);
}
}  // namespace Math

// Float to integer, round to nearest with ties to even (the default mode);
// INT32_MIN for NaN and anything outside the int32 range. The SSE
// conversion does exactly that in one instruction.
#if defined(__SSE2__)
inline int32_t roundToInt(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
#else
int32_t roundToInt(float x);
#endif
