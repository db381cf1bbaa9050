// The process heap: plain blocks, not cleared; null when the heap refuses.
#pragma once
#include <cstdint>

void* platformHeapAllocate(uint32_t bytes);
void platformHeapFree(void* block);
