#include "support/simd_path.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "support/avx2_build.h"

static std::atomic<int> chosenPath{-1};

SimdPath bestSimdPath() {
#if QUILLMOOR_AVX2_BUILT
    // The check includes the operating system saving the wide registers.
    if (__builtin_cpu_supports("avx2")) return SIMD_AVX2;
#endif
#if defined(__SSE2__)
    return SIMD_SSE2;
#else
    return SIMD_PLAIN;
#endif
}

static SimdPath limited(SimdPath wanted) {
    SimdPath best = bestSimdPath();
    return wanted < best ? wanted : best;
}

static SimdPath pathFromEnvironment() {
#if defined(__x86_64__) || defined(__i386__)
    const char* wanted = std::getenv("QUILLMOOR_SIMD");
    if (wanted && std::strcmp(wanted, "plain") == 0) return limited(SIMD_PLAIN);
    if (wanted && std::strcmp(wanted, "sse2") == 0) return limited(SIMD_SSE2);
    return bestSimdPath();  // "avx2", unset or unknown: the best there is
#else
    // One path only; and a WebAssembly host gives no environment to read.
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
    return path == SIMD_AVX2 ? "avx2" : path == SIMD_SSE2 ? "sse2" : "plain";
}

void forceSimdPath(SimdPath path) { chosenPath.store(limited(path), std::memory_order_relaxed); }
