/*
 * Keeps the watched paths and, on Linux, an inotify descriptor with one watch per distinct folder
 * of those paths. Setting the paths records each file's look and re-registers the folders. Waiting
 * either polls the descriptor and drains its notices, matching them by folder watch and file name,
 * or, without a descriptor, compares fresh looks with stored ones until time runs out.
 */
#include "platform/file_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <thread>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif

// Without change notices: how often sizes and times are looked at.
static const uint32_t POLL_MILLISECONDS = 250;

struct FileWatch {
    std::vector<std::string> paths;
    // Polling: what each file looked like last time.
    std::vector<std::string> looks;
    int notices = -1;  // the inotify descriptor, or -1 when polling
    // These are inotify watch ids, kept parallel to folderPaths: folders[f] watches
    // folderPaths[f].
    std::vector<int> folders;
    std::vector<std::string> folderPaths;
};

// "songs/a.song" gives "songs", "/a.song" gives "/", and a bare "a.song" gives "."; nameOf keeps
// what follows the last slash.
static std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Size, time to the nanosecond and the file's identity: a rename-save
// changes the last even when the first two stay.
static std::string lookOf(const std::string& path) {
    struct stat info;
    // A file that cannot be stat'ed looks "missing", so both its vanishing and its return read as
    // a change.
    if (stat(path.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_dev);
}

FileWatch* fileWatchOpen() {
    auto* watch = new (std::nothrow) FileWatch();
    if (!watch) return nullptr;
#ifdef __linux__
    // If inotify cannot start, this is -1 and the watch polls instead.
    watch->notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
    return watch;
}

void fileWatchSet(FileWatch* watch, const std::vector<std::string>& paths) {
    watch->paths = paths;
    watch->looks.clear();
    for (const std::string& path : paths) watch->looks.push_back(lookOf(path));
#ifdef __linux__
    if (watch->notices < 0) return;
    // Each call replaces the folder watches rather than adding to them.
    for (int folder : watch->folders) inotify_rm_watch(watch->notices, folder);
    watch->folders.clear();
    watch->folderPaths.clear();
    // The folders are watched, not the files: a rename-save puts a new
    // file where the watched one was.
    const uint32_t events = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_DELETE;
    for (const std::string& path : paths) {
        const std::string folder = folderOf(path);
        bool seen = false;
        for (const std::string& other : watch->folderPaths) seen = seen || other == folder;
        if (seen) continue;
        const int id = inotify_add_watch(watch->notices, folder.c_str(), events);
        // A folder that refuses a watch is skipped, and changes to files in it then go unreported.
        if (id < 0) continue;
        watch->folders.push_back(id);
        watch->folderPaths.push_back(folder);
    }
#endif
}

// Polling: whether any file looks different from last time.
static bool lookedDifferent(FileWatch* watch) {
    bool changed = false;
    for (size_t i = 0; i < watch->paths.size(); ++i) {
        std::string look = lookOf(watch->paths[i]);
        if (look != watch->looks[i]) changed = true;
        watch->looks[i] = look;
    }
    return changed;
}

#ifdef __linux__
// Reads every notice waiting; true when one names a watched file.
static bool readNotices(FileWatch* watch) {
    // The descriptor is non-blocking, so read fails once the queue is empty, and that ends the
    // loop.
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const ssize_t got = read(watch->notices, buffer, sizeof buffer);
        if (got <= 0) return relevant;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the header plus len name bytes; stepping past it first lets the
            // continue below move on.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Lost notices might have named a watched file.
            if (event->mask & IN_Q_OVERFLOW) relevant = true;
            if (event->len == 0) continue;
            for (size_t f = 0; f < watch->folders.size(); ++f) {
                if (watch->folders[f] != event->wd) continue;
                for (const std::string& path : watch->paths) {
                    // The name is zero-padded, and the comparison stops at the first zero.
                    if (folderOf(path) == watch->folderPaths[f] && nameOf(path) == event->name) relevant = true;
                }
            }
        }
    }
}
#endif

bool fileWatchWait(FileWatch* watch, uint32_t milliseconds) {
#ifdef __linux__
    if (watch->notices >= 0) {
        pollfd wait = {watch->notices, POLLIN, 0};
        // A timeout or poll failure gives false. Notices only about other files in the folder also
        // give false, possibly before the time is up.
        if (poll(&wait, 1, int(milliseconds)) <= 0) return false;
        return readNotices(watch);
    }
#endif
    // Looks at once, then sleeps at most 250 ms at a time: a 600 ms wait checks at 0, 250, 500 and
    // 600 ms, then returns false.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (lookedDifferent(watch)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(left < POLL_MILLISECONDS ? left : POLL_MILLISECONDS));
    }
}

void fileWatchClose(FileWatch* watch) {
    if (!watch) return;
    if (watch->notices >= 0) close(watch->notices);
    delete watch;
}
