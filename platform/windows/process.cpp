// The process on Windows. The player is a windowed program without a
// console: a request to close it reaches its message box, which takes it as
// a dismissal, so the usual stop follows with nothing else to watch.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/process.h"

void watchStopRequests() {}

void exitProcess(uint32_t code) { ExitProcess(code); }
