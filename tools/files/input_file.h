// Reads a whole input file, refusing directories, and anything longer than
// the largest valid input without reading past that length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

// False with one line in error: "x.bin: is a directory", "x.bin: too large
// for a song image (more than 8392080 bytes)". `what` names the kind of
// input. status is the opened file's, for comparing outputs with it.
bool readInputFile(const std::string& path, uint64_t limit, const std::string& what, std::vector<uint8_t>& bytes,
                   PathStatus& status, std::string& error);
