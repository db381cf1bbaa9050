// The containment scan eight samples to a vector: the same carry test on
// every sample's bits (see finite_scan.h).
#include "support/avx2_build.h"
#include "synth/constants.h"
#include "synth/finite_scan.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

AVX2_CODE bool channelWithinBoundAvx2(const float* samples, uint32_t boundExponent) {
    const __m256i exponent = _mm256_set1_epi32(int32_t(FINITE_EXPONENT_MASK));
    const __m256i addend = _mm256_set1_epi32(int32_t(boundCarryAddend(boundExponent)));
    __m256i carries = _mm256_setzero_si256();
    for (uint32_t i = 0; i < BLOCK_FRAMES; i += 8) {
        __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
        carries = _mm256_or_si256(carries, _mm256_add_epi32(_mm256_and_si256(bits, exponent), addend));
    }
    // The carry lands in each lane's top bit, which movemask collects.
    return _mm256_movemask_ps(_mm256_castsi256_ps(carries)) == 0;
}
#else
bool channelWithinBoundAvx2(const float* samples, uint32_t boundExponent) {
    return channelWithinBoundPlain(samples, boundExponent);
}
#endif
