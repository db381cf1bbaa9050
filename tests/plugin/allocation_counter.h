// Counts the heap calls (malloc, calloc, realloc, free and their aligned
// kinds) the process makes while counting is on: the plugin must make none
// in its audio-thread calls.
#pragma once
#include <cstdint>

// False where a sanitizer owns the allocator.
bool allocationCountingWorks();
void startCountingAllocations();
// The number counted since the start.
uint64_t stopCountingAllocations();
