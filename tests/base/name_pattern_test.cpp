/*
 * Runs a shell-style matcher over one table of patterns and names, covering stars, question marks,
 * bracket sets and unclosed brackets. The pattern must account for the whole name, so a single
 * byte left over, such as a trailing ~, makes it fail.
 */
#include "base/name_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvecote {
namespace {

TEST(MatchesNamePattern, MatchesAsTheShellDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    // Folding reaches into ranges too: with it, Q falls in [a-z].
    bool fold_case;
    bool matches;
  };
  // A ] directly after [ or [! belongs to the set instead of closing it, so []x] holds ] and x.
  // For a*a*a to match aaaa, one star must take an extra a, since the last a has to land on the
  // final byte.
  const Case cases[] = {
      {"WS-*.txt", "WS-0142.txt", false, true},
      {"WS-*.txt", "WS-0142.txt~", false, false},
      {"WS-*.txt", "ws-0142.txt", false, false},
      {"WS-*.txt", "ws-0142.TXT", true, true},
      {"*", "", false, true},
      {"", "", false, true},
      {"", "a", false, false},
      {"?", "", false, false},
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"*a*b*", "xxaxxbxx", false, true},
      {"*a*b", "xxaxxbxxc", false, false},
      // A star that must take more after a first try failed further on.
      {"*.txt", "a.txt.txt", false, true},
      {"a*a*a", "aaaa", false, true},
      {"a*a*a", "aa", false, false},
      {"[abc].txt", "b.txt", false, true},
      {"[abc].txt", "d.txt", false, false},
      {"[!abc].txt", "d.txt", false, true},
      {"[^abc].txt", "a.txt", false, false},
      {"WS-[0-9][0-9]", "WS-42", false, true},
      {"WS-[0-9][0-9]", "WS-4x", false, false},
      {"[a-z]", "Q", true, true},
      {"[]x]", "]", false, true},
      {"[!]]", "]", false, false},
      {"[a-]", "-", false, true},
      // An unclosed set is a byte like the others.
      {"[ab", "[ab", false, true},
      {"[ab", "a", false, false},
      {"*[", "x[", false, true},
      {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name + (c.fold_case ? " folded" : ""));
    EXPECT_EQ(MatchesNamePattern(c.pattern, c.name, c.fold_case), c.matches);
  }
}

}  // namespace
}  // namespace halvecote
