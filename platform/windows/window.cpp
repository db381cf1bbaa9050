// The foreground window on Windows: whichever window the user is working in
// when the sound device is opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/window.h"

WindowHandle foregroundWindow() { return GetForegroundWindow(); }
