// The Windows player is a windowed program: no console shows a notice.
#include "platform/notice.h"

void showNotice(const char*) {}
