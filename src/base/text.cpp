/*
 * Compares text with only ASCII letters folded, for equality, for a prefix and for closeness by
 * edit distance.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace halvecote {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool WithinTwoEdits(std::string_view text, std::string_view word) {
  constexpr std::size_t kMaxEdits = 2;
  const std::size_t longer = std::max(text.size(), word.size());
  // Each edit changes the length by at most one, so a larger gap already rules a match out.
  if (longer - std::min(text.size(), word.size()) > kMaxEdits) {
    return false;
  }
  std::vector<std::size_t> previous(word.size() + 1);
  std::vector<std::size_t> current(word.size() + 1);
  for (std::size_t j = 0; j <= word.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= text.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= word.size(); ++j) {
      const std::size_t change = Lower(text[i - 1]) == Lower(word[j - 1]) ? 0 : 1;
      // Deletion, insertion, or substitution; swapped neighbours cost two, so "form" and "from"
      // are within reach.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
    }
    std::swap(previous, current);
  }
  // The swap leaves the last finished row in `previous`; for empty `text` it is still the initial
  // row.
  return previous[word.size()] <= kMaxEdits;
}

}  // namespace halvecote
