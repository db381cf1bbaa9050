// Windows: each file's size and time are looked at a few times a second.
#include "platform/file_watch.h"

#include <sys/stat.h>

#include <chrono>
#include <new>
#include <thread>

// At most four looks a second, so a change is seen up to this long after it happens, plus the time
// taken to look at every path.
static const uint32_t POLL_MILLISECONDS = 250;

struct FileWatch {
    std::vector<std::string> paths;
    std::vector<std::string> looks;
};

// A file's look is its size and modification time joined by a colon; a path that cannot be looked
// at reads "missing", so a file appearing or vanishing also counts as a change.
static std::string lookOf(const std::string& path) {
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtime);
}

FileWatch* fileWatchOpen() { return new (std::nothrow) FileWatch(); }

void fileWatchSet(FileWatch* watch, const std::vector<std::string>& paths) {
    watch->paths = paths;
    watch->looks.clear();
    // The looks taken here are the baseline: a wait reports only what changes after this call.
    for (const std::string& path : paths) watch->looks.push_back(lookOf(path));
}

bool fileWatchWait(FileWatch* watch, uint32_t milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        bool changed = false;
        // Every look is refreshed even after a change is found, so the next wait compares against
        // what was seen now and does not report the same change twice.
        for (size_t i = 0; i < watch->paths.size(); ++i) {
            std::string look = lookOf(watch->paths[i]);
            if (look != watch->looks[i]) changed = true;
            watch->looks[i] = look;
        }
        if (changed) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        // Sleeps one period at most and never past the deadline: a 600 ms wait sleeps 250, 250 and
        // then 100 ms, and the look after that is the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(left < POLL_MILLISECONDS ? left : POLL_MILLISECONDS));
    }
}

void fileWatchClose(FileWatch* watch) { delete watch; }
