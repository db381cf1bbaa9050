// The millisecond counter on Windows: milliseconds since the system started.
#include "platform/system_tick.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

uint32_t readSystemTick() { return GetTickCount(); }
