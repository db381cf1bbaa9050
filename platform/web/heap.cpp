// The heap in the browser's WebAssembly engine: the C library's allocator
// inside the module's linear memory, which grows when it runs out.
#include "platform/heap.h"

#include <cstdlib>

void* platformHeapAllocate(uint32_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void platformHeapFree(void* block) { std::free(block); }
