#include "base/name_pattern.hpp"

#include <cstddef>

namespace halvecote {

namespace {

char Folded(char c, bool fold_case) {
  return fold_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the set that opens at `pattern[start]` ('[') holds `c`; `end` is set past its ']'.
// False, with `end` at npos, when the set is never closed.
bool InSet(std::string_view pattern, std::size_t start, char c, bool fold_case, std::size_t& end) {
  std::size_t i = start + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) {
    ++i;
  }
  const auto byte = static_cast<unsigned char>(Folded(c, fold_case));
  bool found = false;
  for (bool first = true; i < pattern.size(); first = false) {
    if (pattern[i] == ']' && !first) {
      end = i + 1;
      return found != negated;
    }
    auto low = static_cast<unsigned char>(Folded(pattern[i], fold_case));
    auto high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = static_cast<unsigned char>(Folded(pattern[i + 2], fold_case));
      i += 3;
    } else {
      ++i;
    }
    found = found || (low <= byte && byte <= high);
  }
  end = std::string_view::npos;
  return false;
}

}  // namespace

bool MatchesNamePattern(std::string_view pattern, std::string_view name, bool fold_case) {
  // The last '*' seen and the name's byte it was tried against: on a mismatch, that star
  // takes one byte more. One star to go back to is enough, so the match stays linear in
  // practice and never recurses.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        star = p++;
        star_name = n;
        continue;
      }
      std::size_t end = p + 1;
      bool matched = false;
      if (c == '?') {
        matched = true;
      } else if (c == '[') {
        matched = InSet(pattern, p, name[n], fold_case, end);
        if (end == std::string_view::npos) {
          end = p + 1;
          matched = name[n] == '[';
        }
      } else {
        matched = Folded(c, fold_case) == Folded(name[n], fold_case);
      }
      if (matched) {
        p = end;
        ++n;
        continue;
      }
    }
    if (star == std::string_view::npos) {
      return false;
    }
    p = star + 1;
    n = ++star_name;
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace halvecote
