// The process's own life: requests from outside to stop, and its end.
#pragma once
#include <cstdint>

// From here on an interrupt (Ctrl-C) or a termination request no longer kills
// the process: it dismisses the message box (at once if it is not up yet), so
// the player stops in its usual order.
void watchStopRequests();

// Ends the process with the code; nothing after it runs.
[[noreturn]] void exitProcess(uint32_t code);
