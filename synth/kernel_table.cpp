#include "synth/kernel_table.h"

#include "support/avx2_build.h"

namespace {

// A path's table starts from the plain one and takes each narrower path's
// forms before its own, so a kernel that has no form of a width's own runs
// the narrower form.
KernelTable makeTable(SimdPath path) {
    KernelTable t = {};
    fillPlainKernels(t);
#if defined(__SSE2__)
    if (path == SIMD_SSE2 || path == SIMD_AVX2 || path == SIMD_AVX512) fillSse2Kernels(t);
#endif
#if QUILLMOOR_AVX2_BUILT
    if (path == SIMD_AVX2 || path == SIMD_AVX512) fillAvx2Kernels(t);
    if (path == SIMD_AVX512) fillAvx512Kernels(t);
#endif
#if defined(__wasm_simd128__)
    if (path == SIMD_SIMD128) fillSimd128Kernels(t);
#endif
    t.path = path;
    return t;
}

// Each path's table is filled the first time it is asked for, so a process
// on the plain path runs no wider path's code, not even its filling.
template <SimdPath PATH>
const KernelTable& tableOf() {
    static const KernelTable table = makeTable(PATH);
    return table;
}

const KernelTable& runnableTable(SimdPath path) {
    switch (path) {
    case SIMD_SSE2:
        return tableOf<SIMD_SSE2>();
    case SIMD_AVX2:
        return tableOf<SIMD_AVX2>();
    case SIMD_AVX512:
        return tableOf<SIMD_AVX512>();
    case SIMD_SIMD128:
        return tableOf<SIMD_SIMD128>();
    default:
        return tableOf<SIMD_PLAIN>();
    }
}

}  // namespace

const KernelTable& kernelsFor(SimdPath path) { return runnableTable(runnableSimdPath(path)); }

const KernelTable& kernels() { return runnableTable(simdPath()); }
