/*
 * Gathers the messages that several stages print and puts them in the order of the lines they
 * name. Indented lines join the message above them. Exact repeats are dropped, and the rest are
 * stable-sorted by the number in a leading "fileName:line:" prefix. A message without that prefix,
 * or with no digits before the colon, counts as LONG_MAX, so it sorts after every numbered message
 * and keeps its own order.
 */
#include "line_order.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace {

long lineOf(const std::string& message, const std::string& fileName) {
    if (message.compare(0, fileName.size() + 1, fileName + ":") != 0) return LONG_MAX;
    const char* digits = message.c_str() + fileName.size() + 1;
    char* end = nullptr;
    long line = std::strtol(digits, &end, 10);
    return end == digits || *end != ':' ? LONG_MAX : line;
}

}  // namespace

void addMessages(const std::string& text, std::vector<std::string>& messages) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // An indented line with no message before it starts a message of its own.
        if (!messages.empty() && !line.empty() && line[0] == ' ') {
            messages.back() += "\n" + line;
        } else {
            messages.push_back(line);
        }
        // A final newline ends the loop without adding an empty message, but a blank line in the
        // middle adds one.
        start = end + 1;
    }
}

void putInLineOrder(std::vector<std::string>& messages, const std::string& fileName) {
    std::set<std::string> seen;
    std::vector<std::string> once;
    for (const std::string& m : messages) {
        if (seen.insert(m).second) once.push_back(m);
    }
    std::stable_sort(once.begin(), once.end(), [&](const std::string& a, const std::string& b) {
        return lineOf(a, fileName) < lineOf(b, fileName);
    });
    messages.swap(once);
}
