// The message box on Windows: the system's own, with no owner window and
// only an OK button. Any way of dismissing it returns.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/message_box.h"

void showMessageBox(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }
