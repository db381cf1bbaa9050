/*
 * Writes an output in one of three ways, chosen in open: to standard output for "-", in place for
 * a device or pipe, or into a new temporary file beside the link-followed target. Calls go open,
 * then any number of writes, then commit or discard. write gathers bytes in pending up to 64 KiB
 * and keeps only the first error in failure. commit writes what is left, syncs, closes and only
 * then renames the temporary file over the target. While the temporary file exists it is
 * registered in a watch slot so that a signal removes it.
 */
#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "temporary_files.h"

namespace {

const size_t PENDING_BYTES = 1 << 16;
const int STANDARD_OUTPUT = 1;

// An errno of 0 becomes EIO, so a failure that set no code still gets a readable reason.
std::string describeErrno(int code) { return std::strerror(code ? code : EIO); }

// The name's last part is made different on every try, so another run
// writing beside the same target never meets this one's file.
std::string temporaryName(const std::string& target, uint32_t attempt) {
    // Seeded once per process from the clock and this variable's own address, then advanced on
    // every call, with the attempt number mixed in.
    static uint64_t state =
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(uintptr_t(&state));
    state = state * 6364136223846793005ull + 1442695040888963407ull + attempt;
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = target + ".partial-";
    uint64_t bits = state >> 16;
    // Six characters taken from successive base-62 digits of the state, as in "song.wav.partial-"
    // followed by six letters or digits.
    for (int i = 0; i < 6; ++i, bits /= 62) name += letters[bits % 62];
    return name;
}

}  // namespace

bool OutputFile::open(const std::string& name, std::string& error) {
    path = name;
    targetPath.clear();
    temporaryPath.clear();
    descriptor = -1;
    watchSlot = -1;
    failure = 0;
    pending.clear();
    pending.reserve(PENDING_BYTES);
    // Standard output is switched to binary and used as it is. Nothing is created, renamed or
    // closed for it.
    if (path == "-") {
        useBinaryStandardOutput();
        descriptor = STANDARD_OUTPUT;
        return true;
    }
    // A device or a pipe is opened as named (its links may be the system's
    // own, such as /dev/stdout); only a file to replace needs its target.
    PathStatus status = statusOfPath(path);
    if (status.kind == PATH_DIRECTORY) {
        error = path + ": is a directory";
        return false;
    }
    if (status.kind == PATH_OTHER) {
        descriptor = openInPlace(path);
        if (descriptor < 0) {
            error = path + ": " + describeErrno(errno);
            return false;
        }
        return true;
    }
    // The temporary file goes in the folder of the final target, so the rename in commit stays
    // within one folder and replaces the file the link points to rather than the link.
    if (!followLinks(path, targetPath)) {
        error = path + ": " + describeErrno(errno);
        return false;
    }
    const uint32_t ATTEMPTS = 100;
    // Only EEXIST, a name already taken, leads to another name, up to 100 tries. Any other error
    // stops the loop at once and keeps its errno for the message.
    for (uint32_t attempt = 0; attempt < ATTEMPTS && descriptor < 0; ++attempt) {
        temporaryPath = temporaryName(targetPath, attempt);
        descriptor = createNewFile(temporaryPath);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        error = path + ": cannot write beside it: " + describeErrno(errno);
        // The name was never created, so it is cleared here and nothing of another run's is
        // removed later.
        temporaryPath.clear();
        return false;
    }
    // watchSlot is -1 when no slot is free or the name is too long. The file is still written,
    // just not removed on a signal.
    watchSlot = watchTemporaryFile(temporaryPath, descriptor);
    // Only a replaced regular file passes on its mode. A new name keeps the mode createNewFile
    // gave it.
    if (status.kind == PATH_REGULAR && !setPermissions(descriptor, status.permissions)) {
        error = path + ": cannot keep its mode: " + describeErrno(errno);
        discard();
        return false;
    }
    return true;
}

void OutputFile::write(const void* data, size_t bytes) {
    if (failure) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // When the new bytes would overflow pending, pending is flushed first, and a write of 64 KiB
    // or more then goes straight to the descriptor. With 60000 bytes pending and 10000 more, the
    // 60000 are written and the 10000 are kept in pending. Once failure is set, later writes do
    // nothing.
    if (pending.size() + bytes > PENDING_BYTES) {
        if (!writeAll(descriptor, pending.data(), pending.size())) {
            failure = errno ? errno : EIO;
            return;
        }
        pending.clear();
        if (bytes >= PENDING_BYTES) {
            if (!writeAll(descriptor, p, bytes)) failure = errno ? errno : EIO;
            return;
        }
    }
    pending.insert(pending.end(), p, p + bytes);
}

bool OutputFile::commit(std::string& error) {
    // The order is write, sync, close, rename. The target is replaced only after every earlier
    // step succeeded, and standard output is never closed.
    if (!failure && !pending.empty() && !writeAll(descriptor, pending.data(), pending.size())) {
        failure = errno ? errno : EIO;
    }
    pending.clear();
    if (!failure && !syncDescriptor(descriptor)) failure = errno ? errno : EIO;
    if (descriptor != STANDARD_OUTPUT) {
        if (!closeDescriptor(descriptor) && !failure) failure = errno ? errno : EIO;
        descriptor = -1;
    }
    if (!failure && !temporaryPath.empty() && !replaceFile(temporaryPath, targetPath)) {
        error = path + ": " + describeErrno(errno);
        discard();
        return false;
    }
    if (failure) {
        // "-" is named "standard output" in the message rather than shown as a dash.
        error = (path == "-" ? std::string("standard output") : path) + ": write failed: " + describeErrno(failure);
        discard();
        return false;
    }
    // The temporary file is now the output, so its slot is freed and the signal handler will no
    // longer unlink that name.
    forgetTemporaryFile(watchSlot);
    watchSlot = -1;
    temporaryPath.clear();
    return true;
}

void OutputFile::discard() {
    // Standard output stays open. Any other descriptor is closed before its temporary file is
    // removed.
    if (descriptor >= 0 && descriptor != STANDARD_OUTPUT) closeDescriptor(descriptor);
    descriptor = -1;
    if (!temporaryPath.empty()) removeFile(temporaryPath);
    forgetTemporaryFile(watchSlot);
    watchSlot = -1;
    temporaryPath.clear();
    pending.clear();
}

bool outputIsNotInput(const std::string& output, const PathStatus& input, const std::string& inputName,
                      std::string& error) {
    // The output is compared with the input by PathStatus rather than by name, so another name or
    // a link to the input is caught too. "-" always passes.
    if (output == "-" || !isSameFile(statusOfPath(output), input)) return true;
    error = output + ": is the input " + inputName + " itself; choose another output";
    return false;
}

// The whole buffer goes through a single write, so a buffer of 64 KiB or more is written straight
// to the descriptor, then committed.
bool writeWholeFile(const std::string& path, const void* data, size_t bytes, std::string& error) {
    OutputFile file;
    if (!file.open(path, error)) return false;
    file.write(data, bytes);
    return file.commit(error);
}
