// The desktop window that has the focus: what the sound device ties its
// permission to play to (the player has no window of its own).
#pragma once
#include "platform/sound_device.h"

// Null where the desktop has no such notion.
WindowHandle foregroundWindow();
