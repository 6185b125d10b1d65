#include "rules/date_window.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/local_time.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::Eastern2026;
using test::ScopedTimeZone;
using test::Utc;

// 2026-12-13 09:05:03 UTC
constexpr std::int64_t kNow = 1797152703;

// The threshold of a verdict as the report shows it; empty without one.
std::string Display(const Verdict& verdict, const TimeZone& zone) {
  if (!verdict.threshold) {
    return "";
  }
  const std::optional<std::tm> local = ToLocalTime(*verdict.threshold, zone);
  return local ? FormatThreshold(*local) : "no local time";
}

TEST(ParseStatusTime, ReadsTheTwelveHourClockInLocalTime) {
  const TimeZone utc = TimeZone::Fixed(0);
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
        local ? FromLocalTime(*local, utc) : std::optional<std::int64_t>{};
    EXPECT_EQ(moment, c.moment);
  }
}

TEST(CompareDateWindow, StatusTimeMustNotPrecedeTheShiftedPresent) {
  const TimeZone utc = TimeZone::Fixed(0);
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
    const Verdict verdict = CompareDateWindow(c.days, c.status, kNow, utc);
    EXPECT_EQ(verdict.result, c.expected);
    EXPECT_EQ(Display(verdict, utc), c.display);
  }
}

// Each status time is placed by the zone's own rules, whatever row came before it.
TEST(CompareDateWindow, DaylightSavingFollowsTheZoneRules) {
  const TimeZone eastern = Eastern2026();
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
    EXPECT_EQ(FromLocalTime(*local, eastern), c.moment);
  }

  // A winter row first, then summer rows measured against a summer present.
  const std::int64_t summer_noon = 1782921600;
  EXPECT_EQ(CompareDateWindow("0", "1/15/2026 12:00:00 PM", summer_noon, eastern).result,
            CheckResult::kOlder);
  const Verdict at = CompareDateWindow("0", "7/1/2026 12:00:00 PM", summer_noon, eastern);
  EXPECT_EQ(at.result, CheckResult::kCompliant);
  EXPECT_EQ(Display(at, eastern), "07/ 1/2026 12:00:00 PM");
  EXPECT_EQ(CompareDateWindow("0", "7/1/2026 11:59:59 AM", summer_noon, eastern).result,
            CheckResult::kOlder);
  // In winter the same clock reading is an hour later in UTC.
  EXPECT_EQ(Display(CompareDateWindow("-167", "", summer_noon, eastern), eastern),
            "01/15/2026 11:00:00 AM");
}

// Local times in zones of the zone database, around the two nights a year when the clocks
// move, each read alone, after a winter row and after a summer row: the reading must not
// depend on what was read before. The hour that the clocks pass twice reads as its first
// instant, the hour that they skip with the offset from before the change.
TEST(CompareDateWindow, ReadsEachTimeByTheZoneAloneWhateverWasReadBefore) {
  struct Case {
    std::string local;
    std::string utc;  // empty: no moment
  };
  struct Zone {
    const char* name;
    std::vector<Case> cases;
  };
  const Zone zones[] = {
      // 2026: summer time from March 8, 2:00 EST, to November 1, 2:00 EDT.
      {"America/New_York",
       {
           // The repeated hour: 1:00 to 1:59:59 happens at 05:xx and again at 06:xx UTC.
           {"11/1/2026 12:59:59 AM", "2026-11-01 04:59:59"},
           {"11/1/2026 1:00:00 AM", "2026-11-01 05:00:00"},
           {"11/1/2026 1:30:00 AM", "2026-11-01 05:30:00"},
           {"11/1/2026 1:59:59 AM", "2026-11-01 05:59:59"},
           {"11/1/2026 2:00:00 AM", "2026-11-01 07:00:00"},
           {"10/32/2026 1:30:00 AM", "2026-11-01 05:30:00"},  // rolls over into it
           // The skipped hour: 2:00 to 2:59:59 never shows; it reads as EST, so 2:10 is
           // 3:10 EDT, and 2:00 the same moment as 3:00.
           {"3/8/2026 1:59:59 AM", "2026-03-08 06:59:59"},
           {"3/8/2026 2:00:00 AM", "2026-03-08 07:00:00"},
           {"3/8/2026 2:10:00 AM", "2026-03-08 07:10:00"},
           {"3/8/2026 2:59:59 AM", "2026-03-08 07:59:59"},
           {"3/8/2026 3:00:00 AM", "2026-03-08 07:00:00"},
           {"3/7/2026 26:10:00", "2026-03-08 07:10:00"},  // rolls over into it
           // Far from any change.
           {"1/15/2026 12:00:00 PM", "2026-01-15 17:00:00"},
           {"7/15/2026 12:00:00 PM", "2026-07-15 16:00:00"},
           // The ends of the range.
           {"1/1/1970 12:00:00 AM", "1970-01-01 05:00:00"},
           {"12/31/3000 6:59:59 PM", "3000-12-31 23:59:59"},
           {"12/31/3000 7:00:00 PM", ""},
       }},
      // 2026: summer time from March 29, 1:00 GMT, to October 25, 2:00 BST.
      {"Europe/London",
       {
           {"10/25/2026 12:59:59 AM", "2026-10-24 23:59:59"},
           {"10/25/2026 1:00:00 AM", "2026-10-25 00:00:00"},
           {"10/25/2026 1:30:00 AM", "2026-10-25 00:30:00"},
           {"10/25/2026 1:59:59 AM", "2026-10-25 00:59:59"},
           {"10/25/2026 2:00:00 AM", "2026-10-25 02:00:00"},
           {"3/29/2026 12:59:59 AM", "2026-03-29 00:59:59"},
           {"3/29/2026 1:10:00 AM", "2026-03-29 01:10:00"},
           {"3/29/2026 2:00:00 AM", "2026-03-29 01:00:00"},
           {"1/15/2026 12:00:00 PM", "2026-01-15 12:00:00"},
           {"7/15/2026 12:00:00 PM", "2026-07-15 11:00:00"},
           // In 1970 London kept UTC+1 all winter: its first half hour of 1970 came before
           // the epoch.
           {"1/1/1970 12:30:00 AM", ""},
           {"1/1/1970 1:00:00 AM", "1970-01-01 00:00:00"},
           {"12/31/3000 11:59:59 PM", "3000-12-31 23:59:59"},
       }},
  };
  const char* const earlier_rows[] = {nullptr, "1/1/2026 12:00:00 PM", "7/1/2026 12:00:00 PM"};
  const TimeZone system_zone = platform::SystemTimeZone();
  for (const Zone& zone : zones) {
    ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone.name))
        << zone.name << " is missing: install tzdata";
    const ScopedTimeZone time_zone(zone.name);
    for (const Case& c : zone.cases) {
      for (const char* earlier : earlier_rows) {
        SCOPED_TRACE(std::string(zone.name) + ", \"" + c.local + "\" after " +
                     (earlier ? earlier : "nothing"));
        if (earlier) {
          CompareDateWindow("-3650", earlier, kNow, system_zone);
        }
        const std::optional<std::int64_t> expected = Utc(c.utc);
        const std::optional<std::tm> local = ParseStatusTime(c.local);
        ASSERT_TRUE(local);
        EXPECT_EQ(FromLocalTime(*local, system_zone), expected);
        if (expected) {
          // The row decides by that moment: it meets a threshold there and misses one a
          // second later.
          EXPECT_EQ(CompareDateWindow("0", c.local, *expected, system_zone).result,
                    CheckResult::kCompliant);
          EXPECT_EQ(CompareDateWindow("0", c.local, *expected + 1, system_zone).result,
                    CheckResult::kOlder);
        }
      }
    }
  }
}

// Days that read otherwise than as written, or reach no local time, are named; exactly those
// that reach none are the ones the rule cannot measure.
TEST(DaysProblem, NamesDaysTheRuleReadsOtherwiseOrCannotPlace) {
  const TimeZone utc = TimeZone::Fixed(0);
  const std::string kFails = ": the rule reads no number in it, so every check of the row fails";
  const std::string kNoLocal =
      ", where the program knows no local time: every check of the row fails";
  struct Case {
    std::string days;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"-7", std::nullopt},
      {"0", std::nullopt},
      {"+30", std::nullopt},
      // The edges of the moments with a local time, the first and last day within.
      {"-20800", std::nullopt},
      {"355764", std::nullopt},
      {"ten", "'ten' is no whole number" + kFails},
      {"-7days", "'-7days' is no whole number as it stands: the rule reads it as -7"},
      {"9999999999", "'9999999999' lies outside -2147483648 to 2147483647" + kFails},
      {"-20801", "'-20801' days from now lie before 1970" + kNoLocal},
      {"355765", "'355765' days from now lie after 3000" + kNoLocal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("days \"" + c.days + "\"");
    EXPECT_EQ(DaysProblem(c.days, kNow), c.problem);
    const bool fails = c.problem && c.problem->ends_with("every check of the row fails");
    const Verdict verdict = CompareDateWindow(c.days, "12/13/2026 9:05:03 AM", kNow, utc);
    EXPECT_EQ(verdict.reason == Reason::kNoThreshold, fails);
  }
}

}  // namespace
}  // namespace halvecote
