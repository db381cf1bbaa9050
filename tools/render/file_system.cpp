/*
 * Gives the render tool the file operations that differ between Windows and POSIX systems. Each
 * platform branch defines static syncDescriptor and closeDescriptor wrappers. The shared
 * createUniqueFile and syncToDisk at the end use these wrappers, so the code after the platform
 * branches is the same on both.
 */
#include "file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

static int syncDescriptor(int descriptor) { return _commit(descriptor); }
static int closeDescriptor(int descriptor) { return _close(descriptor); }

bool replaceFile(const std::string& from, const std::string& to) {
    // rename() on Windows refuses an existing target.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD code = GetLastError();
    // The Windows error code is mapped onto errno, so callers can build the message with strerror.
    // A missing path or file becomes ENOENT, and every other failure becomes EACCES.
    errno = code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
    return false;
}

// EEXIST counts as success, so the call can be repeated on the same path.
bool makeDirectory(const std::string& path) { return _mkdir(path.c_str()) == 0 || errno == EEXIST; }

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void useBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

#else
#include <sys/stat.h>
#include <unistd.h>

static int syncDescriptor(int descriptor) { return fsync(descriptor); }
static int closeDescriptor(int descriptor) { return close(descriptor); }

bool replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void useBinaryStandardOutput() {}

#endif

FILE* createUniqueFile(std::string& pattern) {
    // mkstemp rewrites the trailing XXXXXX in the caller's string, so pattern then holds the name
    // that was actually created.
    int descriptor = mkstemp(&pattern[0]);  // binary on Windows too
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        // errno from fdopen is saved across the close and remove, so the caller's message names
        // the failure that mattered. The file is removed so that no empty file is left behind.
        int saved = errno;
        closeDescriptor(descriptor);
        std::remove(pattern.c_str());
        errno = saved;
    }
    return file;
}

// fflush first moves the stdio buffer to the descriptor, and only then does the descriptor sync
// push it to the disk. Reversing the two would leave buffered bytes unsynced.
bool syncToDisk(FILE* file) { return std::fflush(file) == 0 && syncDescriptor(fileno(file)) == 0; }
