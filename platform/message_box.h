// The one modal message: a caption, a text and an OK button. It blocks until
// the user dismisses it, and returns at once when it cannot be shown.
#pragma once

void showMessageBox(const char* text, const char* caption);
