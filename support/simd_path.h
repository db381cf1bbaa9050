// Which vector code the engine runs: chosen once from the processor's
// feature flags, or forced with QUILLMOOR_SIMD=plain|sse2|avx2|avx512 (a
// path the processor or the build lacks falls back to the best one below
// it). Every path gives the same bits; the choice only changes the speed.
#pragma once

enum SimdPath : int {
    SIMD_PLAIN = 0,    // scalar code, every machine
    SIMD_SSE2 = 1,     // four lanes, the floor on x86-64
    SIMD_AVX2 = 2,     // eight lanes, where the processor and the build have it
    SIMD_AVX512 = 3,   // sixteen lanes where they pay, eight elsewhere
    SIMD_SIMD128 = 4,  // four lanes of WebAssembly SIMD, in a module built for it
};
const int SIMD_PATH_COUNT = 5;

// The path in force (decided on the first call).
SimdPath simdPath();
// The best path this processor and this build can run.
SimdPath bestSimdPath();
// Whether this processor and this build can run `path`.
bool simdPathRuns(SimdPath path);
// `wanted` if it runs, or else the best path below it that does.
SimdPath runnableSimdPath(SimdPath wanted);
// "plain", "sse2", "avx2", "avx512" or "simd128".
const char* simdPathName(SimdPath path);
// Tests only: run `path` (or the best one below it) from now on.
void forceSimdPath(SimdPath path);
