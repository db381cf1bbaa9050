// The millisecond counter in the browser's WebAssembly engine. A module
// without imports has no clock of its own: the page pins the tick with the
// time it reads itself before every start, so this is read only by a caller
// that forgot to, and then every seed is the same.
#include "platform/system_tick.h"

uint32_t readSystemTick() { return 0; }
