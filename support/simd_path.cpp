#include "support/simd_path.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "support/avx2_build.h"

static std::atomic<int> chosenPath{-1};

bool simdPathRuns(SimdPath path) {
    switch (path) {
    case SIMD_PLAIN:
        return true;
#if defined(__SSE2__)
    case SIMD_SSE2:
        return true;
#endif
#if QUILLMOOR_AVX2_BUILT
    // The checks include the operating system saving the wide registers.
    case SIMD_AVX2:
        return __builtin_cpu_supports("avx2");
    case SIMD_AVX512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
#endif
#if defined(__wasm_simd128__)
    case SIMD_SIMD128:
        return true;
#endif
    default:
        return false;
    }
}

// From the widest down; AVX-512 is taken only where it is asked for (see
// the performance notes: on most pieces it does not pay).
static const SimdPath BY_PREFERENCE[] = {SIMD_SIMD128, SIMD_AVX2, SIMD_SSE2, SIMD_PLAIN};

SimdPath bestSimdPath() {
    for (SimdPath path : BY_PREFERENCE) {
        if (simdPathRuns(path)) return path;
    }
    return SIMD_PLAIN;
}

SimdPath runnableSimdPath(SimdPath wanted) {
    if (simdPathRuns(wanted)) return wanted;
    if (wanted == SIMD_AVX512 && simdPathRuns(SIMD_AVX2)) return SIMD_AVX2;
    if (wanted >= SIMD_SSE2 && simdPathRuns(SIMD_SSE2)) return SIMD_SSE2;
    return SIMD_PLAIN;
}

static SimdPath pathFromEnvironment() {
#if defined(__x86_64__) || defined(__i386__)
    const char* wanted = std::getenv("QUILLMOOR_SIMD");
    if (!wanted) return bestSimdPath();
    for (int path = SIMD_PLAIN; path <= SIMD_AVX512; ++path) {
        if (std::strcmp(wanted, simdPathName(SimdPath(path))) == 0) return runnableSimdPath(SimdPath(path));
    }
    return bestSimdPath();  // unknown: the best there is
#else
    // A WebAssembly host gives no environment to read: the module is built
    // for one path.
    return bestSimdPath();
#endif
}

SimdPath simdPath() {
    int path = chosenPath.load(std::memory_order_relaxed);
    if (path < 0) {
        path = pathFromEnvironment();
        chosenPath.store(path, std::memory_order_relaxed);
    }
    return SimdPath(path);
}

const char* simdPathName(SimdPath path) {
    static const char* const NAMES[SIMD_PATH_COUNT] = {"plain", "sse2", "avx2", "avx512", "simd128"};
    return path >= 0 && path < SIMD_PATH_COUNT ? NAMES[path] : "plain";
}

void forceSimdPath(SimdPath path) { chosenPath.store(runnableSimdPath(path), std::memory_order_relaxed); }
