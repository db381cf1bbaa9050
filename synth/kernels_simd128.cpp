// The SIMD128 path's kernels, in a WebAssembly module built for SIMD: the
// lane kernels and the stereo stages over four WebAssembly lanes.
#include "synth/lane_kernels.h"

#include "support/wasm_lanes.h"

#if defined(__wasm_simd128__)
void fillSimd128Kernels(KernelTable& t) {
    // Two pairs of voices side by side: two chains in flight.
    fillLaneKernels<WasmLanes, 2, WasmLanes>(t);
    fillStereoKernels<WasmLanes>(t);
}
#endif
