// The vector paths this processor and build can run, for tests that hold
// each against the plain path; the ones that cannot run are named once.
#pragma once
#include <vector>

#include "support/simd_path.h"

// Every path that runs, wider than plain.
std::vector<SimdPath> vectorPathsThatRun();
