#include "nearest_names.h"

#include <algorithm>
#include <cctype>

namespace {

const size_t MOST_SUGGESTED = 3;

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    return lower;
}

// The edit distance of two lower-case words, or limit + 1 once every entry
// of a row passes limit (no later row can come back under it): most names
// are far from a misspelt word, and a garbled line may ask for many of them.
// `row` is the caller's, so that one allocation serves every name.
size_t editDistance(const std::string& a, const std::string& b, size_t limit, std::vector<size_t>& row) {
    row.resize(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        size_t rowLeast = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            size_t best = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            if (above + 1 < best) best = above + 1;
            if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
            row[j] = best;
            diagonal = above;
            if (best < rowLeast) rowLeast = best;
        }
        if (rowLeast > limit) return limit + 1;
    }
    return row[b.size()];
}

}  // namespace

std::string didYouMean(const std::string& word, const std::vector<std::string>& names) {
    // A third of the word may be wrong, and always two letters.
    size_t allowed = std::max<size_t>(2, word.size() / 3);
    size_t best = allowed + 1;
    std::vector<std::string> nearest;
    const std::string lowerWord = lowerCase(word);
    std::vector<size_t> row;
    for (const std::string& name : names) {
        // The distance is at least the difference in length: a word far
        // longer or shorter than a name is never near it, so its table is
        // never filled (a garbled line can hold a word of thousands).
        size_t longer = std::max(word.size(), name.size());
        if (longer - std::min(word.size(), name.size()) > allowed) continue;
        size_t distance = editDistance(lowerWord, lowerCase(name), std::min(allowed, best), row);
        if (distance > allowed || distance > best || name == word) continue;
        if (distance < best) nearest.clear();
        best = distance;
        if (nearest.size() < MOST_SUGGESTED) nearest.push_back(name);
    }
    if (nearest.empty()) return "";
    std::string text = " (did you mean ";
    for (size_t i = 0; i < nearest.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    }
    return text + "?)";
}
