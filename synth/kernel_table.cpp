#include "synth/kernel_table.h"

#include "support/avx2_build.h"

namespace {

struct KernelTables {
    KernelTable byPath[SIMD_PATH_COUNT];
};

// Each path's table starts from the one below it, so a kernel that has no
// form of a width's own runs the narrower form.
KernelTables makeTables() {
    KernelTables t = {};
    KernelTable plain = {};
    fillPlainKernels(plain);
    for (KernelTable& table : t.byPath) table = plain;
#if defined(__SSE2__)
    fillSse2Kernels(t.byPath[SIMD_SSE2]);
    t.byPath[SIMD_AVX2] = t.byPath[SIMD_SSE2];
#endif
#if QUILLMOOR_AVX2_BUILT
    fillAvx2Kernels(t.byPath[SIMD_AVX2]);
    t.byPath[SIMD_AVX512] = t.byPath[SIMD_AVX2];
    fillAvx512Kernels(t.byPath[SIMD_AVX512]);
#endif
#if defined(__wasm_simd128__)
    fillSimd128Kernels(t.byPath[SIMD_SIMD128]);
#endif
    for (int path = 0; path < SIMD_PATH_COUNT; ++path) t.byPath[path].path = SimdPath(path);
    return t;
}

const KernelTables& tables() {
    static const KernelTables filled = makeTables();
    return filled;
}

}  // namespace

const KernelTable& kernelsFor(SimdPath path) { return tables().byPath[runnableSimdPath(path)]; }

const KernelTable& kernels() { return tables().byPath[simdPath()]; }
