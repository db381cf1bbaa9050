// "did you mean LP_CUTOFF?": the valid names nearest a misspelt one, by the
// number of letters to change, add or drop (case does not count).
#pragma once
#include <string>
#include <vector>

// " (did you mean A or B?)" with the nearest names close enough to be the
// one meant, at most three; "" when none is.
std::string didYouMean(const std::string& word, const std::vector<std::string>& names);
