// Waiting for files to change, for a player that follows its source as it
// is edited. Editors save in place or by writing a new file and renaming it
// over the old one; both are seen. Where the system tells of changes
// (inotify on Linux) nothing is read until it does; elsewhere each file's
// size and time are looked at a few times a second.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FileWatch;

// Null when the system refuses.
FileWatch* fileWatchOpen();
// Watches these files from now on (and no others).
void fileWatchSet(FileWatch* watch, const std::vector<std::string>& paths);
// Waits up to `milliseconds`; true when a watched file may have changed
// since the last call (its bytes may still be the same).
bool fileWatchWait(FileWatch* watch, uint32_t milliseconds);
void fileWatchClose(FileWatch* watch);
