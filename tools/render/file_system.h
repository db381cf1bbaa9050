// The few file-system operations of the render tool that differ between
// POSIX systems and Windows. Failures leave errno set for the message.
#pragma once
#include <cstdio>
#include <string>

// Creates and opens (binary, for writing) a new file from a pattern ending
// in "XXXXXX", which is replaced by the name made; null on failure.
FILE* createUniqueFile(std::string& pattern);
// Flushes a file's buffered data all the way to the disk; false on failure.
bool syncToDisk(FILE* file);
// Moves a file over its target, replacing the target if it exists.
bool replaceFile(const std::string& from, const std::string& to);
// Makes one directory; an existing one is fine.
bool makeDirectory(const std::string& path);
bool standardErrorIsTerminal();
// Sound goes to standard output byte for byte, with no line-end translation.
void useBinaryStandardOutput();
