/*
 * Lists the vector paths this processor and build can run, in order, and prints a skip line for
 * each one that cannot.
 */
#include "simd_paths.h"

#include <cstdio>

std::vector<SimdPath> vectorPathsThatRun() {
    std::vector<SimdPath> paths;
#if defined(__wasm__)
    // A wasm build has a single vector path to try.
    const SimdPath here[] = {SIMD_SIMD128};
#else
    // The order here is the order of the returned list.
    const SimdPath here[] = {SIMD_SSE2, SIMD_AVX2, SIMD_AVX512};
#endif
    for (SimdPath path : here) {
        if (simdPathRuns(path)) {
            paths.push_back(path);
        } else {
            std::printf("skipping the %s path: not on this processor or in this build\n",
                        simdPathName(path));
        }
    }
    return paths;
}
