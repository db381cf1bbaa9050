#include "nearest_names.h"

#include <algorithm>
#include <cctype>

namespace {

const size_t MOST_SUGGESTED = 3;

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = std::tolower((unsigned char)a[i - 1]) == std::tolower((unsigned char)b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string didYouMean(const std::string& word, const std::vector<std::string>& names) {
    // A third of the word may be wrong, and always two letters.
    size_t allowed = std::max<size_t>(2, word.size() / 3);
    size_t best = allowed + 1;
    std::vector<std::string> nearest;
    for (const std::string& name : names) {
        size_t distance = editDistance(word, name);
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
