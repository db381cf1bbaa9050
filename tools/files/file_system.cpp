/*
 * Gives the tools one file interface over two back ends: the Windows C runtime and Win32 calls, or
 * POSIX calls elsewhere. Path and descriptor status report a kind and, where it can be read, a
 * device and file identity; isSameFile compares these to tell whether two names lead to one file.
 * writeAll loops over the platform's partial writes, and failures come back as false or -1, with
 * errno holding the cause. followLinks resolves symbolic links on POSIX and returns the path
 * unchanged on Windows.
 */
#include "file_system.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

static PathKind kindOfMode(unsigned mode) {
    if ((mode & _S_IFMT) == _S_IFREG) return PATH_REGULAR;
    if ((mode & _S_IFMT) == _S_IFDIR) return PATH_DIRECTORY;
    return PATH_OTHER;
}

static void identify(HANDLE handle, PathStatus& status) {
    BY_HANDLE_FILE_INFORMATION info;
    // On failure identified stays false, so isSameFile will never match this status.
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return;
    status.identified = true;
    status.device = info.dwVolumeSerialNumber;
    // The two 32-bit halves form one index; for example, high 1 and low 2 give 0x100000002.
    status.inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

PathStatus statusOfPath(const std::string& path) {
    // On Windows permissions are never filled in and stay 0.
    PathStatus status = {PATH_MISSING, false, 0, 0, 0};
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) return status;
    status.kind = kindOfMode(info.st_mode);
    // An access mask of 0 asks only for metadata, and FILE_FLAG_BACKUP_SEMANTICS is what allows a
    // directory to be opened. The full share mode lets the open succeed while other programs hold
    // the file.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    identify(handle, status);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return status;
}

PathStatus statusOfDescriptor(int descriptor) {
    PathStatus status = {PATH_MISSING, false, 0, 0, 0};
    struct _stat64 info;
    if (_fstat64(descriptor, &info) != 0) return status;
    status.kind = kindOfMode(info.st_mode);
    // The handle belongs to the descriptor and is not closed here.
    identify(HANDLE(_get_osfhandle(descriptor)), status);
    return status;
}

bool followLinks(const std::string& path, std::string& target) {
    target = path;
    return true;
}

int openForReading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }

int createNewFile(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int openInPlace(const std::string& path) { return _open(path.c_str(), _O_WRONLY | _O_BINARY); }

static long writeSome(int descriptor, const void* data, size_t bytes) {
    // _write takes an unsigned count, so each call writes at most 1 GiB, and writeAll loops for
    // the rest.
    return _write(descriptor, data, bytes > (1u << 30) ? (1u << 30) : unsigned(bytes));
}

long readSome(int descriptor, void* data, size_t bytes) {
    return _read(descriptor, data, bytes > (1u << 30) ? (1u << 30) : unsigned(bytes));
}

bool syncDescriptor(int descriptor) { return _commit(descriptor) == 0; }
bool closeDescriptor(int descriptor) { return _close(descriptor) == 0; }
// Windows ignores the permissions and reports success.
bool setPermissions(int, uint32_t) { return true; }

bool replaceFile(const std::string& from, const std::string& to) {
    // rename() on Windows refuses an existing target.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD code = GetLastError();
    // Callers read errno, so the Win32 code is turned into ENOENT for a missing path and EACCES
    // for any other failure.
    errno = code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
    return false;
}

bool makeDirectory(const std::string& path) { return _mkdir(path.c_str()) == 0 || errno == EEXIST; }

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

uint32_t standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return DEFAULT_TERMINAL_COLUMNS;
    // The width of the visible window, not of the whole screen buffer.
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? uint32_t(columns) : DEFAULT_TERMINAL_COLUMNS;
}

void useBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

#else
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static PathStatus statusOf(int result, const struct stat& info) {
    PathStatus status = {PATH_MISSING, false, 0, 0, 0};
    if (result != 0) return status;
    // stat follows links, so a link reports the kind of its target.
    status.kind = S_ISREG(info.st_mode) ? PATH_REGULAR : S_ISDIR(info.st_mode) ? PATH_DIRECTORY : PATH_OTHER;
    status.identified = true;
    status.device = uint64_t(info.st_dev);
    status.inode = uint64_t(info.st_ino);
    // Keeps the setuid, setgid and sticky bits as well as the rwx bits.
    status.permissions = uint32_t(info.st_mode & 07777);
    return status;
}

PathStatus statusOfPath(const std::string& path) {
    struct stat info;
    int result = stat(path.c_str(), &info);
    return statusOf(result, info);
}

PathStatus statusOfDescriptor(int descriptor) {
    struct stat info;
    int result = fstat(descriptor, &info);
    return statusOf(result, info);
}

bool followLinks(const std::string& path, std::string& target) {
    // The same bound as the system's own path resolution.
    const int MAX_LINKS = 40;
    target = path;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat info;
        // The loop stops with success at the first name that is not a link, including a missing
        // one, whose lstat fails.
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        // readlink adds no terminator, so the string is built from the returned length.
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) return false;
        std::string next(link, size_t(length));
        // A relative link target is resolved against the folder of the link, which folderOf
        // returns with its trailing slash.
        target = next[0] == '/' ? next : folderOf(target) + next;
    }
    // Reaching 40 hops is reported the way the system reports a loop.
    errno = ELOOP;
    return false;
}

int openForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int createNewFile(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int openInPlace(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }

static long writeSome(int descriptor, const void* data, size_t bytes) {
    for (;;) {
        ssize_t written = write(descriptor, data, bytes);
        // An interrupted call is retried; any other result, including a short count, goes back to
        // the caller.
        if (written >= 0 || errno != EINTR) return long(written);
    }
}

long readSome(int descriptor, void* data, size_t bytes) {
    for (;;) {
        ssize_t got = read(descriptor, data, bytes);
        if (got >= 0 || errno != EINTR) return long(got);
    }
}

// Pipes and terminals cannot be synced, and need not be.
bool syncDescriptor(int descriptor) { return fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS; }
bool closeDescriptor(int descriptor) { return close(descriptor) == 0; }
bool setPermissions(int descriptor, uint32_t permissions) { return fchmod(descriptor, mode_t(permissions)) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

uint32_t standardErrorColumns() {
    struct winsize size;
    // A width of 0 means the terminal gave no size.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return DEFAULT_TERMINAL_COLUMNS;
    return size.ws_col;
}

void useBinaryStandardOutput() {}

#endif

bool writeAll(int descriptor, const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        long written = writeSome(descriptor, p, bytes);
        if (written <= 0) {
            // A write that makes no progress would loop forever, so it is reported as a full disk;
            // a negative result keeps the errno from the write.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        p += written;
        bytes -= size_t(written);
    }
    return true;
}

bool isSameFile(const PathStatus& a, const PathStatus& b) {
    return a.identified && b.identified && a.device == b.device && a.inode == b.inode;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    // The separator is kept, so "dir/a.txt" gives "dir/" and "a.txt" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }
