#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const RENDER_USAGE =
    "usage: quillmoor-render [SONG] [-o OUT] [--seconds S | --blocks N] [--tick N] [--raw] "
    "[--stems DIR] [--info] [--save-image FILE] [--bench] [--threads N] [--help] [--version]";

static bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > limit) return false;
    value = parsed;
    return true;
}

bool parseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto needValue = [&](std::string& value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!needValue(o.outputPath)) return false;
            if (o.outputPath.empty()) {
                error = "-o needs a file name";
                return false;
            }
        } else if (arg == "--seconds") {
            if (!needValue(value)) return false;
            char* end = nullptr;
            o.seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(o.seconds) || o.seconds < 0 ||
                o.seconds > 86400.0 * 7) {
                error = "--seconds wants a number of seconds from 0 to 604800, not '" + value + "'";
                return false;
            }
            o.haveSeconds = true;
        } else if (arg == "--blocks") {
            if (!needValue(value)) return false;
            if (!parseUnsigned(value, 100000000ull, o.blocks)) {
                error = "--blocks wants a whole number up to 100000000, not '" + value + "'";
                return false;
            }
            o.haveBlocks = true;
        } else if (arg == "--tick") {
            if (!needValue(value)) return false;
            uint64_t tick;
            if (!parseUnsigned(value, 0xFFFFFFFFull, tick)) {
                error = "--tick wants a whole number from 0 to 4294967295, not '" + value + "'";
                return false;
            }
            o.tick = uint32_t(tick);
            o.haveTick = true;
        } else if (arg == "--raw") {
            o.raw = true;
        } else if (arg == "--stems") {
            if (!needValue(o.stemsDir)) return false;
        } else if (arg == "--info") {
            o.info = true;
        } else if (arg == "--save-image") {
            if (!needValue(o.saveImagePath)) return false;
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--threads") {
            if (!needValue(value)) return false;
            if (!parseUnsigned(value, 32, o.threads) || o.threads == 0) {
                error = "--threads wants a whole number from 1 to 32, not '" + value + "'";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (o.songPath.empty()) {
            o.songPath = arg;
        } else {
            error = "only one song file, not '" + arg + "' as well";
            return false;
        }
    }
    if (o.haveSeconds && o.haveBlocks) {
        error = "--seconds and --blocks exclude each other";
        return false;
    }
    if (o.songPath == "-") {
        error = "the song must be a file, not standard input";
        return false;
    }
    return true;
}
