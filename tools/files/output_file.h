// An output written as users expect. A regular file (or a new name) is
// written to a temporary file in the folder of its target (symbolic links
// followed), which replaces the target only once every byte has been
// written, flushed and closed; a replaced file keeps its mode, a new one
// gets 0666 less the umask. Standard output ("-"), devices and pipes are
// written in place and never replaced. Failures leave the old file as it
// was and give one line: "OUT: write failed: No space left on device".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

struct OutputFile {
    std::string path;           // as given; "-" is standard output
    std::string targetPath;     // where the bytes end up, links followed
    std::string temporaryPath;  // empty when written in place
    int descriptor = -1;
    int watchSlot = -1;
    int failure = 0;  // errno of the first failed write; 0 while all is well
    std::vector<uint8_t> pending;

    // False with one line in error ("OUT: is a directory").
    bool open(const std::string& name, std::string& error);
    // Failures are remembered and reported by commit.
    void write(const void* data, size_t bytes);
    // Flushes, closes and puts the file in place; false with one line.
    bool commit(std::string& error);
    // Drops the temporary file; the target stays as it was.
    void discard();
};

// One line in error when an output names the input file itself (by device
// and inode, whatever the names), before anything is written.
bool outputIsNotInput(const std::string& output, const PathStatus& input, const std::string& inputName,
                      std::string& error);

// A whole file through an OutputFile; false with one line in error.
bool writeWholeFile(const std::string& path, const void* data, size_t bytes, std::string& error);
