/*
 * Formats the "file:line[:column]: " prefixes of messages, shortens long quoted words in them, and
 * joins a stage's errors under a cap. It also offers the small tests a line is read with: comment
 * removal, word splitting, integers, names and quoted text. LineReader appends to the caller's
 * error list and warning text, and takes its columns from raw, so raw must hold the current line
 * before fail is called.
 */
#include "source_text.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

std::string sourcePlace(const std::string& fileName, int line) {
    return fileName + ":" + std::to_string(line) + ": ";
}

std::string sourcePlace(const std::string& fileName, int line, size_t column) {
    return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string shortenQuotedWords(const std::string& message) {
    std::string text;
    size_t done = 0;
    size_t open = message.find('\'');
    while (open != std::string::npos) {
        const size_t close = message.find('\'', open + 1);
        if (close == std::string::npos) break;
        const std::string inside = message.substr(open + 1, close - open - 1);
        // An apostrophe ("the track's") pairs with the next quote over words:
        // the word it leaves out is quoted from that next quote on.
        if (inside.find_first_of(" \t") != std::string::npos) {
            open = close;
            continue;
        }
        if (inside.size() > QUOTED_WORD_MOST) {
            size_t kept = QUOTED_WORD_MOST;
            while (kept > 0 && (uint8_t(inside[kept]) & 0xC0) == 0x80) --kept;
            text += message.substr(done, open + 1 - done) + inside.substr(0, kept) + "\u2026'";
            // done marks how much of the message is already copied into text; words left whole are
            // copied later with the rest.
            done = close + 1;
        }
        open = message.find('\'', close + 1);
    }
    return text + message.substr(done);
}

std::string joinErrors(std::vector<std::string> errors, const std::string& fileName, bool stopped) {
    for (std::string& e : errors) e = shortenQuotedWords(e);
    if (stopped || errors.size() > MOST_ERRORS) {
        // With 25 errors, the first 20 stay and the stopping line makes 21.
        errors.resize(MOST_ERRORS);
        errors.push_back(fileName + ": stopping after " + std::to_string(MOST_ERRORS) + " errors");
    }
    std::string text;
    for (const std::string& e : errors) text += (text.empty() ? "" : "\n") + e;
    return text;
}

std::string stripComment(const std::string& text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        // Each double quote toggles quoted, with no escapes; a '#' inside a word, as in a#b,
        // stays.
        if (text[i] == '#' && !quoted && (i == 0 || std::isspace((unsigned char)text[i - 1]))) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

bool parseInt(const std::string& text, int64_t& value) {
    // Empty text is rejected here because strtoll would stop at once, leave end on the terminator
    // and read it as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // A trailing character, as in 12x or 1.5, fails the parse, and value is left unchanged.
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

bool parseRanged(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    return parseInt(text, value) && value >= low && value <= high;
}

bool isName(const std::string& text) {
    if (text.empty() || !(std::isalpha((unsigned char)text[0]) || text[0] == '_')) return false;
    for (char c : text) {
        if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-')) return false;
    }
    return true;
}

bool quotedText(const std::string& text, std::string& inside) {
    size_t open = text.find('"');
    size_t close = text.rfind('"');
    // A lone quote gives close == open; text before the first quote is not checked, and inner
    // quotes stay in inside, so "a"b" gives a"b.
    if (open == std::string::npos || close == open) return false;
    for (size_t i = close + 1; i < text.size(); ++i) {
        if (!std::isspace((unsigned char)text[i])) return false;
    }
    inside = text.substr(open + 1, close - open - 1);
    return true;
}

bool LineReader::fail(const std::string& what) {
    size_t open = what.find('\'');
    size_t close = open == std::string::npos ? open : what.find('\'', open + 1);
    std::string quoted = close == std::string::npos ? "" : what.substr(open + 1, close - open - 1);
    // raw.find takes the first place the quoted word appears, even inside a longer word; with raw
    // "tempo fast" and 'fast', at is 6 and the column is 7.
    size_t at = quoted.empty() ? std::string::npos : raw.find(quoted);
    if (at == std::string::npos) at = raw.find_first_not_of(" \t");
    return failAtColumn(at == std::string::npos ? 1 : at + 1, what);
}

bool LineReader::failAtColumn(size_t column, const std::string& what) {
    errors.push_back(sourcePlace(fileName, line, column) + what);
    return false;
}

void LineReader::warn(const std::string& what) { warnings += sourcePlace(fileName, line) + "warning: " + what + "\n"; }
