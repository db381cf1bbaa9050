// message_box_probe: a Windows program for the tests, run beside the player
// under the same Wine server. It looks for the top-level window with the
// given caption and prints the text of its message, byte for byte with
// control characters escaped (\n, \r, \xNN), on one line.
// Exit 0 when found, 1 when not.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

// The static control that holds a message box's text.
static const int MESSAGE_TEXT_ID = 0xFFFF;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: message_box_probe CAPTION\n");
        return 2;
    }
    HWND box = FindWindowA(nullptr, argv[1]);
    if (!box) return 1;
    HWND textControl = GetDlgItem(box, MESSAGE_TEXT_ID);
    char text[1024] = {};
    if (!textControl || GetWindowTextA(textControl, text, sizeof text) <= 0) return 1;
    _setmode(_fileno(stdout), _O_BINARY);  // the line ends in \n alone
    for (const char* c = text; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '\n') {
            std::fputs("\\n", stdout);
        } else if (byte == '\r') {
            std::fputs("\\r", stdout);
        } else if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            std::printf("\\x%02X", byte);
        } else {
            std::fputc(byte, stdout);
        }
    }
    std::fputc('\n', stdout);
    return 0;
}
