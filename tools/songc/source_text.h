// Reading a source's text: its lines, their words and the places messages
// name ("file:line:column: what"), shared by every stage of the compiler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run reports at most this many errors, then says it stopped.
const size_t MOST_ERRORS = 20;

// "file:line: " for warnings; "file:line:column: " for errors.
std::string sourcePlace(const std::string& fileName, int line);
std::string sourcePlace(const std::string& fileName, int line, size_t column);

// The most of a word a message quotes: a garbled line of megabytes gives
// a line of error, not megabytes.
const size_t QUOTED_WORD_MOST = 60;
// Each quoted word ('...', no white space inside) longer than that cut to it,
// on a character's first byte, and ended with "\u2026".
std::string shortenQuotedWords(const std::string& message);

// The messages joined one a line (their quoted words shortened), cut at MOST_ERRORS with a line saying
// so: past the limit, or when the stage stopped at it.
std::string joinErrors(std::vector<std::string> errors, const std::string& fileName, bool stopped = false);

// The line without its comment: a '#' at the start or after white space,
// outside quotes.
std::string stripComment(const std::string& text);
std::vector<std::string> splitWords(const std::string& text);
bool parseInt(const std::string& text, int64_t& value);
bool parseRanged(const std::string& text, int64_t low, int64_t high, int64_t& value);
// A letter or '_', then letters, digits, '_' and '-'.
bool isName(const std::string& text);
// The text between the first pair of quotes, which must end the line.
bool quotedText(const std::string& text, std::string& inside);

// The line being read and the faults found on every line so far.
struct LineReader {
    const std::string& fileName;
    int line;
    std::vector<std::string>& errors;  // every fault of every line, in order
    std::string raw;                   // the line being read, for columns
    std::string& warnings;

    // "file:line:column: what". The column is that of the first word the
    // message quotes ('...') when the line holds it, else of the line's
    // first word. Always false, so that a handler can return it.
    bool fail(const std::string& what);
    bool failAtColumn(size_t column, const std::string& what);
    // "file:line: warning: what"
    void warn(const std::string& what);
};
