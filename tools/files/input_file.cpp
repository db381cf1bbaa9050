/*
 * Reads a whole input file into memory, refusing a directory before opening it and stopping as
 * soon as the bytes would pass the limit. The descriptor's status is recorded right after opening,
 * so it describes the very file that was read, and every path out of the loop closes the
 * descriptor.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

static std::string tooLarge(const std::string& path, uint64_t limit, const std::string& what) {
    // A limit that is a whole number of MiB is shown in MiB, and any other limit in bytes: 8388608
    // gives "8 MiB", while 8392080 gives "8392080 bytes".
    std::string size = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                              : std::to_string(limit) + " bytes";
    return path + ": too large for " + what + " (more than " + size + ")";
}

bool readInputFile(const std::string& path, uint64_t limit, const std::string& what, std::vector<uint8_t>& bytes,
                   PathStatus& status, std::string& error) {
    bytes.clear();
    // Opening a directory for reading succeeds on some systems; look first.
    if (statusOfPath(path).kind == PATH_DIRECTORY) {
        error = path + ": is a directory";
        return false;
    }
    int descriptor = openForReading(path);
    if (descriptor < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    status = statusOfDescriptor(descriptor);
    // A device such as /dev/zero never ends: it is read only up to the limit.
    uint8_t chunk[65536];
    for (;;) {
        long got = readSome(descriptor, chunk, sizeof chunk);
        if (got < 0) {
            error = path + ": read failed: " + std::strerror(errno);
            closeDescriptor(descriptor);
            return false;
        }
        if (got == 0) break;
        // Checked before appending, so bytes never holds more than limit and a file of exactly
        // limit bytes is accepted. With limit 100, 90 bytes held and 20 more read, 110 is over the
        // limit and the read fails.
        if (bytes.size() + uint64_t(got) > limit) {
            error = tooLarge(path, limit, what);
            closeDescriptor(descriptor);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    closeDescriptor(descriptor);
    return true;
}
