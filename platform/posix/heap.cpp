// The process heap on POSIX systems: the C library's allocator.
#include "platform/heap.h"

#include <cstdlib>

void* platformHeapAllocate(uint32_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void platformHeapFree(void* block) { std::free(block); }
