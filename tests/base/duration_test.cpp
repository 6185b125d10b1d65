/*
 * Pins the conversion between duration text and seconds in both directions. The round-trip table
 * runs both functions on the same rows, so they must agree on the units and on the bound
 * kLongestDuration.
 */
#include "base/duration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace halvecote {
namespace {

TEST(ParseDuration, TakesAPositiveCountOfMinutesHoursOrDays) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> seconds;
  };
  // 36600000d is accepted as exactly kLongestDuration, and one day more is refused. The
  // twenty-digit count does not fit in 64 bits; 99999999999d does, even in seconds, and is still
  // refused.
  const Case cases[] = {
      {"90m", 5400},
      {"26h", 93600},
      {"7d", 604800},
      {"1m", 60},
      {"100000d", 8640000000},
      {"36600000d", kLongestDuration},
      {"0h", std::nullopt},
      {"-1d", std::nullopt},
      {"+1d", std::nullopt},
      {"1.5h", std::nullopt},
      {"26", std::nullopt},
      {"h", std::nullopt},
      {"26H", std::nullopt},
      {"26 h", std::nullopt},
      {"1w", std::nullopt},
      {"", std::nullopt},
      {"36600001d", std::nullopt},
      {"99999999999999999999d", std::nullopt},
      {"99999999999d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuration(c.text), c.seconds);
  }
}

// A duration written out reads back as itself, in the largest unit that divides it.
TEST(DurationText, IsReadBackAsTheSameDuration) {
  struct Case {
    std::int64_t seconds;
    std::string text;
  };
  // 90000 is 25 hours but no whole number of days; 86460 leaves 60 seconds over 24 hours, so only
  // minutes divide it.
  const Case cases[] = {
      {60, "1m"},
      {5400, "90m"},
      {3600, "1h"},
      {90000, "25h"},
      {93600, "26h"},
      {86400, "1d"},
      {604800, "7d"},
      {86460, "1441m"},  // a day and a minute
      {kLongestDuration, "36600000d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DurationText(c.seconds), c.text);
    EXPECT_EQ(ParseDuration(c.text), c.seconds);
  }
}

// What no --max-age gives still prints, as whole minutes.
TEST(DurationText, LeavesOffSecondsShortOfAMinute) {
  // The remainders, 30 and 59 seconds, are dropped, not rounded: 3659 would otherwise give 61m.
  EXPECT_EQ(DurationText(90), "1m");
  EXPECT_EQ(DurationText(3659), "60m");
}

}  // namespace
}  // namespace halvecote
