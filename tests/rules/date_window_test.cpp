#include "rules/date_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_util.hpp"

namespace halvecote {
namespace {

using testing::ScopedTimeZone;

// 2026-12-13 09:05:03 UTC
constexpr std::int64_t kNow = 1797152703;

// The threshold of a verdict as the report shows it; empty without one.
std::string Display(const Verdict& verdict) {
  if (!verdict.threshold) {
    return "";
  }
  const std::optional<std::tm> local = ToLocalTime(*verdict.threshold);
  return local ? FormatThreshold(*local) : "no local time";
}

TEST(ParseStatusTime, ReadsTheTwelveHourClockInLocalTime) {
  const ScopedTimeZone utc("UTC");
  struct Case {
    std::string text;
    std::optional<std::int64_t> moment;
  };
  const Case cases[] = {
      {"12/13/2026 9:05:03 AM", kNow},
      {"12/13/2026 09:05:03 AM", kNow},
      {"12/13/2026 12:30:00 AM", 1797121800},  // half past midnight
      {"12/13/2026 12:30:00 PM", 1797165000},  // half past noon
      {"12/13/2026 1:00:00 PM", 1797166800},
      {"12/13/2026 12:30:00 AM extra", 1797121800},
      // A marker that does not begin with an upper-case P directly after one space is AM.
      {"12/13/2026 1:00:00 pm", 1797123600},
      {"12/13/2026 1:00:00  PM", 1797123600},
      // Without a marker the hour is taken as written.
      {"12/13/2026 13:00:00", 1797166800},
      // Fields out of range are normalised: September 31 is October 1, and pieces that are
      // no numbers read as 0 (month 0 of 2026 is December 2025, day 0 its November 30).
      {"9/31/2026 1:00:00 AM", 1790816400},
      {"ab/cd/2026 1:00:00 AM", 1764464400},
      // Missing pieces: no reading at all.
      {"", std::nullopt},
      {"12/13/2026", std::nullopt},
      {"12/13/2026 1:00", std::nullopt},
      {"12-13-2026 1:00:00 AM", std::nullopt},
      // Moments that have no local time on every platform, and fields that do not fit.
      {"12/31/1969 11:59:59 PM", std::nullopt},
      {"1/1/3001 12:00:00 AM", std::nullopt},
      {"1/1/99999999999 12:00:00 AM", std::nullopt},
      {"-2147483648/1/2026 1:00:00 AM", std::nullopt},
      {"1/1/2026 2147483647:00:00 PM", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const std::optional<std::tm> local = ParseStatusTime(c.text);
    const std::optional<std::int64_t> moment =
        local ? FromLocalTime(*local) : std::optional<std::int64_t>{};
    EXPECT_EQ(moment, c.moment);
  }
}

TEST(CompareDateWindow, StatusTimeMustNotPrecedeTheShiftedPresent) {
  const ScopedTimeZone utc("UTC");
  struct Case {
    std::string days;
    std::string status;
    CheckResult expected;
    std::string display;
  };
  const Case cases[] = {
      // Within the last seven days, and not.
      {"-7", "12/7/2026 9:05:03 AM", CheckResult::kCompliant, "12/ 6/2026 09:05:03 AM"},
      {"-7", "12/5/2026 9:05:03 AM", CheckResult::kOlder, "12/ 6/2026 09:05:03 AM"},
      {"-7", "12/6/2026 9:05:03 AM", CheckResult::kCompliant, "12/ 6/2026 09:05:03 AM"},
      {"-7", "12/6/2026 9:05:02 AM", CheckResult::kOlder, "12/ 6/2026 09:05:03 AM"},
      // Zero days: the present itself, to the second.
      {"0", "12/13/2026 9:05:02 AM", CheckResult::kOlder, "12/13/2026 09:05:03 AM"},
      {"0", "12/13/2026 9:05:03 AM", CheckResult::kCompliant, "12/13/2026 09:05:03 AM"},
      // A future time passes any negative window; a positive one asks for the future.
      {"-7", "1/1/2027 1:00:00 AM", CheckResult::kCompliant, "12/ 6/2026 09:05:03 AM"},
      {"+1", "12/13/2026 11:00:00 PM", CheckResult::kOlder, "12/14/2026 09:05:03 AM"},
      {"-300", "2/16/2026 9:05:03 AM", CheckResult::kCompliant, "02/16/2026 09:05:03 AM"},
      // A time that cannot be read fails, and still shows the threshold.
      {"-7", "", CheckResult::kOlder, "12/ 6/2026 09:05:03 AM"},
      {"-7", "yesterday", CheckResult::kOlder, "12/ 6/2026 09:05:03 AM"},
      {"-7", "1/1/3001 1:00:00 AM", CheckResult::kOlder, "12/ 6/2026 09:05:03 AM"},
      // Days that give no threshold: the row fails with nothing to show.
      {"", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},
      {"week", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},
      {"2147483648", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},
      {"2147483647", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},
      {"-2147483648", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},
      {"-21000", "12/13/2026 9:05:03 AM", CheckResult::kOlder, ""},  // before the epoch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("days \"" + c.days + "\", status \"" + c.status + "\"");
    const Verdict verdict = CompareDateWindow(c.days, c.status, kNow);
    EXPECT_EQ(verdict.result, c.expected);
    EXPECT_EQ(Display(verdict), c.display);
  }
}

// Each status time is placed by the zone's own rules, whatever row came before it.
TEST(CompareDateWindow, DaylightSavingFollowsTheZoneRules) {
  const ScopedTimeZone eastern("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    std::string text;
    std::int64_t moment;
  };
  const Case cases[] = {
      {"3/8/2026 1:30:00 AM", 1772951400},  // standard time, the night of the change
      {"3/8/2026 3:30:00 AM", 1772955000},  // daylight saving time, an hour later
      {"7/1/2026 12:00:00 PM", 1782921600}, {"1/15/2026 12:00:00 PM", 1768496400},
      {"7/1/2026 12:00:00 PM", 1782921600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::tm> local = ParseStatusTime(c.text);
    ASSERT_TRUE(local);
    EXPECT_EQ(FromLocalTime(*local), c.moment);
  }

  // A winter row first, then summer rows measured against a summer present.
  const std::int64_t summer_noon = 1782921600;
  EXPECT_EQ(CompareDateWindow("0", "1/15/2026 12:00:00 PM", summer_noon).result,
            CheckResult::kOlder);
  const Verdict at = CompareDateWindow("0", "7/1/2026 12:00:00 PM", summer_noon);
  EXPECT_EQ(at.result, CheckResult::kCompliant);
  EXPECT_EQ(Display(at), "07/ 1/2026 12:00:00 PM");
  EXPECT_EQ(CompareDateWindow("0", "7/1/2026 11:59:59 AM", summer_noon).result,
            CheckResult::kOlder);
  // In winter the same clock reading is an hour later in UTC.
  EXPECT_EQ(Display(CompareDateWindow("-167", "", summer_noon)), "01/15/2026 11:00:00 AM");
}

TEST(FormatThreshold, UsesTheTwelveHourLayoutWithASpacePaddedDay) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::string text;
  };
  const Case cases[] = {
      {2026, 1, 5, 0, 0, 0, "01/ 5/2026 12:00:00 AM"},
      {2026, 1, 5, 11, 59, 59, "01/ 5/2026 11:59:59 AM"},
      {2026, 10, 15, 12, 0, 1, "10/15/2026 12:00:01 PM"},
      {2026, 12, 31, 23, 7, 9, "12/31/2026 11:07:09 PM"},
  };
  for (const Case& c : cases) {
    std::tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    EXPECT_EQ(FormatThreshold(local), c.text);
  }
}

TEST(FormatRfc3339Utc, WritesTheCalendarDateAndTimeWithZ) {
  EXPECT_EQ(FormatRfc3339Utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatRfc3339Utc(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(FormatRfc3339Utc(kNow), "2026-12-13T09:05:03Z");
  EXPECT_EQ(FormatRfc3339Utc(1709208000), "2024-02-29T12:00:00Z");
  EXPECT_EQ(FormatRfc3339Utc(kLatestMoment), "3000-12-31T23:59:59Z");
}

// The local fields and the offset must name the same moment: a sign, hour or minute that
// went astray, or a date left on the UTC side of midnight, shows here.
TEST(FormatRfc3339Local, WritesLocalTimeWithTheOffsetOfThatMoment) {
  struct Case {
    const char* zone;
    std::int64_t moment;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"UTC", kNow, "2026-12-13T09:05:03+00:00"},
      // Standard and daylight saving time of one zone.
      {"EST5EDT", kNow, "2026-12-13T04:05:03-05:00"},
      {"EST5EDT", 1782907200, "2026-07-01T08:00:00-04:00"},
      // Offsets with minutes, on either side of UTC.
      {"IST-5:30", kNow, "2026-12-13T14:35:03+05:30"},
      {"NST3:30NDT,M3.2.0,M11.1.0", 1768478400, "2026-01-15T08:30:00-03:30"},
      // The local date is a day ahead of the UTC one.
      {"JST-9", 1797174000, "2026-12-14T00:00:00+09:00"},
      // An offset with seconds has no RFC 3339 form: the same moment in UTC.
      {"LMT0:44:30", kNow, "2026-12-13T09:05:03Z"},
      // No local time outside the supported moments.
      {"UTC", kEarliestMoment - 1, std::nullopt},
      {"UTC", kLatestMoment + 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.moment));
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatRfc3339Local(c.moment), c.text);
  }
}

}  // namespace
}  // namespace halvecote
