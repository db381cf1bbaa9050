// The few file-system operations of the tools that differ between POSIX
// systems and Windows, on plain descriptors. Failures return false or -1
// and leave errno set for the message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum PathKind { PATH_MISSING, PATH_REGULAR, PATH_DIRECTORY, PATH_OTHER };

// What a path or an open descriptor names, symbolic links followed. Two
// names are the same file when device and inode agree (on Windows: the
// volume and the file index).
struct PathStatus {
    PathKind kind;
    bool identified;  // device and inode are known
    uint64_t device;
    uint64_t inode;
    uint32_t permissions;  // the mode's permission bits
};

PathStatus statusOfPath(const std::string& path);
PathStatus statusOfDescriptor(int descriptor);
bool isSameFile(const PathStatus& a, const PathStatus& b);

// The file a name finally stands for after its symbolic links, each
// relative link read against the folder of the link; the name itself
// where there are none. False (errno set) for a loop of links.
bool followLinks(const std::string& path, std::string& target);
// The folder part of a path, with its last slash ("" for a bare name).
std::string folderOf(const std::string& path);

int openForReading(const std::string& path);
// A new file that must not exist yet, mode 0666 less the umask.
int createNewFile(const std::string& path);
// An existing file that is not replaced (a device, a pipe), written in place.
int openInPlace(const std::string& path);
// Every byte or false; interrupted and partial writes are carried on.
bool writeAll(int descriptor, const void* data, size_t bytes);
// Reads up to bytes; the count read, 0 at the end, -1 on failure.
long readSome(int descriptor, void* data, size_t bytes);
bool syncDescriptor(int descriptor);
bool closeDescriptor(int descriptor);
// Gives a file the permission bits of the file it replaces.
bool setPermissions(int descriptor, uint32_t permissions);
// Moves a file over its target, replacing the target if it exists.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Makes one directory; an existing one is fine.
bool makeDirectory(const std::string& path);
bool standardErrorIsTerminal();
// The width of the terminal on standard error; 80 when it cannot be told.
const uint32_t DEFAULT_TERMINAL_COLUMNS = 80;
uint32_t standardErrorColumns();
// Sound goes to standard output byte for byte, with no line-end translation.
void useBinaryStandardOutput();
