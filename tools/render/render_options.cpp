/*
 * Turns the render tool's arguments into RenderOptions in one pass, then rejects combinations that
 * cannot go together. A word not starting with '-' (or any word after "--") is the song path, and
 * only one is allowed. Options that take a value consume the next argument through needValue.
 * Anything not recognised here is passed to parseLiveOption, which can report it as unknown or
 * fail with its own message.
 */
#include "render_options.h"

#include <cstdlib>

const char* const RENDER_USAGE =
    "usage: quillmoor-render [SONG] [-o OUT] [--seconds S | --blocks N] [--tick N] [--raw | --float] "
    "[--stems DIR] [--info] [--save-image FILE] [--bench] [--quiet] [--threads N] [--play [--from BAR|TIME] [--watch] [--loop A-B] [--mute NAMES] [--solo NAMES]] "
    "[--help] [--version] [--]";

// Whole numbers are plain decimal digits, the whole string: no sign, no
// spaces, no hexadecimal.
static bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    // At most 20 characters, the number of digits in the largest 64-bit value; leading zeros are
    // accepted, so "007" gives 7.
    if (text.empty() || text.size() > 20) return false;
    uint64_t parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = uint64_t(c - '0');
        // Rejects a digit that would push the value past limit. Example with limit 32: for "33", 3
        // > (32 - 3) / 10 = 2, so it is refused; for "32", 3 > (32 - 2) / 10 = 3 is false, so 32
        // is accepted.
        if (parsed > (limit - digit) / 10) return false;
        parsed = parsed * 10 + digit;
    }
    value = parsed;
    return true;
}

// Times are decimal with an optional fraction ("2.5", "90", ".25"); no
// exponent, sign, spaces or hexadecimal.
static bool parseSeconds(const std::string& text, double limit, double& value) {
    size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // "." alone and "1.2.3" are refused, while "1." and ".25" pass.
    if (digits == 0 || points > 1) return false;
    // The scan above leaves only digits and at most one point, so strtod reads the whole text.
    value = std::strtod(text.c_str(), nullptr);
    return value <= limit;
}

bool parseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only the first "--" ends options; a later "--" is taken as a song path.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // needValue advances i past the value, so the value is never read as an option even if it
        // starts with '-'.
        auto needValue = [&](std::string& value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // A lone "-" is shorter than two characters and so becomes the song path, which the final
        // check refuses.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!o.songPath.empty()) {
                error = "only one song file, not '" + arg + "' as well";
                return false;
            }
            o.songPath = arg;
            continue;
        }
        std::string value;
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!needValue(o.outputPath)) return false;
            // An empty argument given as the value is refused here.
            if (o.outputPath.empty()) {
                error = "-o needs a file name";
                return false;
            }
        } else if (arg == "--seconds") {
            if (!needValue(value)) return false;
            // 86400 * 7 = 604800 seconds, one week.
            if (!parseSeconds(value, 86400.0 * 7, o.seconds)) {
                error = "--seconds wants a number of seconds from 0 to 604800 such as 2.5, not '" + value + "'";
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
        } else if (arg == "--float") {
            o.floatSamples = true;
        } else if (arg == "--stems") {
            if (!needValue(o.stemsDir)) return false;
        } else if (arg == "--info") {
            o.info = true;
        } else if (arg == "--save-image") {
            if (!needValue(o.saveImagePath)) return false;
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--play") {
            o.play = true;
        } else if (arg == "--from") {
            if (!needValue(value)) return false;
            if (!o.start.parse(value)) {
                error = "--from wants a bar (32) or a time (1:05, 1:05.5, 65s), not '" + value + "'";
                return false;
            }
            o.haveStart = true;

        } else if (arg == "--threads") {
            if (!needValue(value)) return false;
            // A 0 passes parseUnsigned and is refused separately.
            if (!parseUnsigned(value, 32, o.threads) || o.threads == 0) {
                error = "--threads wants a whole number from 1 to 32, not '" + value + "'";
                return false;
            }
        } else if (!parseLiveOption(argc, argv, i, o.live, error)) {
            error = "unknown option " + arg;
            return false;
        } else if (!error.empty()) {
            return false;
        }
    }
    // Checked after the loop so that the order of the options does not matter.
    if (o.haveSeconds && o.haveBlocks) {
        error = "--seconds and --blocks exclude each other";
        return false;
    }
    if (o.haveStart && !o.play) {
        error = "--from goes with --play";
        return false;
    }
    if (o.live.any() && !o.play) {
        error = "--watch, --loop, --mute and --solo go with --play";
        return false;
    }
    if (o.live.haveLoop && o.haveStart) {
        error = "--loop starts at its first bar: it takes no --from";
        return false;
    }
    // Output, stems and benchmark options apply only to file renders.
    if (o.play && (!o.outputPath.empty() || o.raw || !o.stemsDir.empty() || o.bench)) {
        error = "--play sends the sound to the device: it takes no -o, --raw, --stems or --bench";
        return false;
    }
    if (o.songPath == "-") {
        error = "the song must be a file, not standard input";
        return false;
    }
    return true;
}
