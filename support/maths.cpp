/*
 * Evaluates each transcendental in double and rounds once to float; pow and exp split the power of
 * two into an integer part and a fraction, and settle out-of-range results to 0 or infinity before
 * combining them.
 */
#include "support/maths.h"

#include <cmath>

namespace Math {

float pow(float base, float exponent) {
    double a = base, b = exponent;
    if (a == 0.0 || std::isnan(a)) return base;
    double y = b * std::log2(a);
    int32_t n;
    // A negative base makes log2 NaN, so n becomes INT32_MIN and the result is 0.
    if (std::isnan(y) || !(y >= -2147483648.0 && y <= 2147483647.0)) {
        n = INT32_MIN;
    } else {
        n = int32_t(std::nearbyint(y));
    }
    if (int64_t(n) + 16383 <= 0) return 0.0f;
    if (int64_t(n) + 16383 >= 32768) return INFINITY;
    return float(std::exp2(y - n) * std::exp2(double(n)));
}

float exp(float x) {
    // t is x times log2(e); for example x = 1 gives t ≈ 1.4427, i = 1, f ≈ 0.4427, and 2^f * 2 ≈
    // 2.718.
    double t = double(x) * 1.4426950408889634;
    double i = std::trunc(t);
    double f = t - i;
    if (i > 2000.0) return INFINITY;
    if (i < -2000.0) return 0.0f;
    return float(std::exp2(f) * std::exp2(i));
}

float sinh(float x) {
    float e = Math::exp(x);
    return (e - 1.0f / e) * 0.5f;
}

float log10(float x) { return float(std::log2(double(x)) / std::log2(10.0)); }

float sin(float x) { return float(std::sin(double(x))); }

float cos(float x) { return float(std::cos(double(x))); }

void sinCos(float x, float* sine, float* cosine) {
    *sine = float(std::sin(double(x)));
    *cosine = float(std::cos(double(x)));
}

float wrapTwoPi(float x) { return float(std::fmod(double(x), double(TWO_PI))); }

}  // namespace Math

// Out-of-range and NaN give the most negative integer, as the SSE
// conversion does.
#if !defined(__SSE2__)
int32_t roundToInt(float x) {
    // The negated test also catches NaN, which fails both comparisons.
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
    return int32_t(std::nearbyint(x));
}
#endif
