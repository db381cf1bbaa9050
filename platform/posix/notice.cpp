// Notices go to standard error, so the message and prompt keep standard output.
#include <cstdio>

#include "platform/notice.h"

void showNotice(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}
