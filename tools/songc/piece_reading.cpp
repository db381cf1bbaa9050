// The stages report "file:line:column: what" lines (a few name no line:
// those come last); they are merged in line order, the order a reader
// fixes them in.
#include "piece_reading.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "midi_import.h"

namespace {

const size_t MOST_ERRORS = 20;

// One entry per error.
void addLines(const std::string& text, std::vector<std::string>& lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // An indented line belongs to the error above it (a list of tracks).
        if (!lines.empty() && !line.empty() && line[0] == ' ') {
            lines.back() += "\n" + line;
        } else {
            lines.push_back(line);
        }
        start = end + 1;
    }
}

long lineOf(const std::string& error, const std::string& fileName) {
    if (error.compare(0, fileName.size() + 1, fileName + ":") != 0) return LONG_MAX;
    const char* digits = error.c_str() + fileName.size() + 1;
    char* end = nullptr;
    long line = std::strtol(digits, &end, 10);
    return end == digits || *end != ':' ? LONG_MAX : line;
}

}  // namespace

bool readPiece(const std::string& text, const std::string& fileName, PieceSource& source, PieceEvents& events,
               std::string& midiWarnings, std::string& error) {
    std::vector<std::string> errors;
    std::string stage;
    const bool parsed = parsePieceSource(text, fileName, source, stage);
    addLines(stage, errors);
    // The parser stopped at its limit: the rest of the source was not read.
    if (errors.size() > MOST_ERRORS) {
        error = stage;
        return false;
    }
    // A faulty tempo line was reported; the expansion need not say it is missing.
    if (!parsed && !source.hasTempo) source.hasTempo = true;
    if (!loadMidiLines(source, midiWarnings, stage)) addLines(stage, errors);
    if (!expandPiece(source, events, stage)) addLines(stage, errors);
    if (errors.empty()) return true;
    std::stable_sort(errors.begin(), errors.end(), [&](const std::string& a, const std::string& b) {
        return lineOf(a, fileName) < lineOf(b, fileName);
    });
    if (errors.size() > MOST_ERRORS) {
        errors.resize(MOST_ERRORS);
        errors.push_back(fileName + ": stopping after " + std::to_string(MOST_ERRORS) + " errors");
    }
    error.clear();
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    return false;
}
