// Messages of several stages ("file:line:column: what", "file:line:
// warning: what") put in the order of the lines they name, the order a
// reader fixes them in. Messages that name no line come last.
#pragma once
#include <string>
#include <vector>

// The messages of a text, one per line; an indented line belongs to the
// message above it (a list under an error).
void addMessages(const std::string& text, std::vector<std::string>& messages);

// Sorts them by the line they name in fileName, keeping the order of those
// of one line, and drops repeats of a message.
void putInLineOrder(std::vector<std::string>& messages, const std::string& fileName);
