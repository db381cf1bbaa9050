/*
 * Parses the live options of --play from argv. --watch stands alone, --loop takes "first-end"
 * bars, and --mute and --solo take comma-separated names that add to any given earlier.
 * parseLiveOption returns true whenever it recognises the option, even when the value is bad, so
 * the caller must check error rather than the return value.
 */
#include "live_options.h"

#include <cstdlib>

static bool parseBar(const std::string& text, uint32_t& bar) {
    // At most seven digits keep the value below 10^7, well inside uint32_t, so strtoul cannot
    // overflow; signs, spaces and an empty part are refused.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    bar = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

static std::vector<std::string> namesOf(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // Empty pieces, as in "a,,b" or after a trailing comma, are dropped: "," yields no names
        // and so an error.
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

bool parseLiveOption(int argc, char** argv, int& i, LiveOptions& live, std::string& error) {
    const std::string arg = argv[i];
    if (arg == "--watch") {
        live.watch = true;
        return true;
    }
    if (arg != "--loop" && arg != "--mute" && arg != "--solo") return false;
    if (i + 1 >= argc) {
        error = arg + " needs a value";
        return true;
    }
    const std::string value = argv[++i];
    if (arg == "--loop") {
        const size_t dash = value.find('-');
        // "8-12" gives loopFirst 8 and loopEnd 12; "12-8", "8-8" and "8" fail, though a bar
        // already parsed stays written into live.
        if (dash == std::string::npos || !parseBar(value.substr(0, dash), live.loopFirst) ||
            !parseBar(value.substr(dash + 1), live.loopEnd) || live.loopEnd <= live.loopFirst) {
            error = "--loop wants two bars, the first before the second, such as 8-12, not '" + value + "'";
            return true;
        }
        live.haveLoop = true;
        return true;
    }
    std::vector<std::string> names = namesOf(value);
    if (names.empty()) {
        error = arg + " wants instrument names or numbers separated by commas";
        return true;
    }
    std::vector<std::string>& into = arg == "--mute" ? live.mute : live.solo;
    into.insert(into.end(), names.begin(), names.end());
    return true;
}
