// Linked into a copy of the Windows player for the sound capture test, in
// place of the system's tick: every read gives 12,345 ms, so the player
// draws exactly the random numbers of an offline render with --tick 12345.
// Being in the program itself, it keeps the engine library's own tick out.
#include "platform/system_tick.h"

uint32_t readSystemTick() { return 12345; }
