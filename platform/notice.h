// One line for the user beside the message box, for what they would
// otherwise wonder about (no sound device). Where the program has no console
// (the windowed Windows player) it goes nowhere.
#pragma once

void showNotice(const char* line);
