// The process heap on Windows: blocks from the default heap of the process,
// no flags (not cleared, no exceptions; null when the heap refuses).
#include "platform/heap.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void* platformHeapAllocate(uint32_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void platformHeapFree(void* block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}
