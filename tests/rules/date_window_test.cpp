#include "rules/date_window.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::ScopedTimeZone;

// 2026-12-13 09:05:03 UTC
constexpr std::int64_t kNow = 1797152703;

// "YYYY-MM-DD HH:MM:SS" in UTC as seconds since the epoch; an empty text is no moment.
std::optional<std::int64_t> Utc(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::tm utc{};
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                        &utc.tm_hour, &utc.tm_min, &utc.tm_sec),
            6)
      << text;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&utc));
}

// From its moment (UTC, as Utc reads it) on, the clocks stand `offset` seconds east of UTC.
struct ZoneChange {
  std::string moment;
  std::int64_t offset;
};

// A zone of the test's own: `offset` seconds east of UTC until the first of `changes`, which
// come in order.
TimeZone ZoneWithChanges(std::int64_t offset, const std::vector<ZoneChange>& changes) {
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  for (const ZoneChange& change : changes) {
    steps.emplace_back(Utc(change.moment).value(), change.offset);
  }
  return TimeZone([offset, steps](std::int64_t moment) -> std::optional<std::tm> {
    std::int64_t in_force = offset;
    for (const auto& [from, step_offset] : steps) {
      if (moment >= from) {
        in_force = step_offset;
      }
    }
    return UtcFields(moment + in_force);
  });
}

// New York's clocks in 2026: summer time from March 8, 2:00 EST, to November 1, 2:00 EDT.
TimeZone Eastern2026() {
  return ZoneWithChanges(-5 * 3600,
                         {{"2026-03-08 07:00:00", -4 * 3600}, {"2026-11-01 06:00:00", -5 * 3600}});
}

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
TEST(FromLocalTime, ReadsEachTimeByTheZoneAloneWhateverWasReadBefore) {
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

// Zones whose clocks move twice in one night, a few hours or a minute apart: a time shown only
// between the two changes, one skipped by the second, and one repeated after a spell of summer
// time are all read by the rule. Looking a day either side of a time sees neither the spell
// nor, where the zone comes back to its first offset, any change at all.
TEST(FromLocalTime, FindsEachOfTwoChangesHoursApart) {
  constexpr std::int64_t kHour = 3600;
  // Summer time for three hours: 1:00 to 2:00 is skipped, 4:00 to 5:00 repeated.
  const TimeZone spell =
      ZoneWithChanges(0, {{"2026-03-29 01:00:00", kHour}, {"2026-03-29 04:00:00", 0}});
  // Summer time, then two hours later another hour: 1:00 to 2:00 and 4:00 to 5:00 are skipped.
  const TimeZone steps =
      ZoneWithChanges(0, {{"2026-03-29 01:00:00", kHour}, {"2026-03-29 03:00:00", 2 * kHour}});
  // The same a minute apart: 1:00 to 2:00 and 2:01 to 3:01 are skipped.
  const TimeZone minute =
      ZoneWithChanges(0, {{"2026-03-29 01:00:00", kHour}, {"2026-03-29 01:01:00", 2 * kHour}});
  struct Case {
    const char* zone_name;
    const TimeZone& zone;
    std::string local;
    std::string utc;
  };
  const Case cases[] = {
      {"spell", spell, "3/29/2026 12:59:59 AM", "2026-03-29 00:59:59"},
      {"spell", spell, "3/29/2026 1:30:00 AM", "2026-03-29 01:30:00"},  // skipped
      {"spell", spell, "3/29/2026 2:00:00 AM", "2026-03-29 01:00:00"},
      {"spell", spell, "3/29/2026 3:30:00 AM", "2026-03-29 02:30:00"},
      {"spell", spell, "3/29/2026 4:00:00 AM", "2026-03-29 03:00:00"},  // repeated
      {"spell", spell, "3/29/2026 4:59:59 AM", "2026-03-29 03:59:59"},
      {"spell", spell, "3/29/2026 5:00:00 AM", "2026-03-29 05:00:00"},
      {"steps", steps, "3/29/2026 1:30:00 AM", "2026-03-29 01:30:00"},  // skipped
      {"steps", steps, "3/29/2026 2:00:00 AM", "2026-03-29 01:00:00"},
      {"steps", steps, "3/29/2026 3:59:59 AM", "2026-03-29 02:59:59"},
      {"steps", steps, "3/29/2026 4:30:00 AM", "2026-03-29 03:30:00"},  // skipped
      {"steps", steps, "3/29/2026 5:00:00 AM", "2026-03-29 03:00:00"},
      {"minute", minute, "3/29/2026 1:30:00 AM", "2026-03-29 01:30:00"},  // skipped
      {"minute", minute, "3/29/2026 2:00:30 AM", "2026-03-29 01:00:30"},
      {"minute", minute, "3/29/2026 2:30:00 AM", "2026-03-29 01:30:00"},  // skipped
      {"minute", minute, "3/29/2026 3:01:00 AM", "2026-03-29 01:01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone_name) + ", \"" + c.local + "\"");
    const std::optional<std::tm> local = ParseStatusTime(c.local);
    ASSERT_TRUE(local);
    EXPECT_EQ(FromLocalTime(*local, c.zone), Utc(c.utc));
  }
}

// Out-of-range fields roll over exactly as mktime rolls them where the clocks never move, which
// timegm shows for UTC: months into years, then negative and oversized days, hours, minutes and
// seconds.
TEST(FromLocalTime, RollsFieldsOverAsMktimeDoes) {
  const TimeZone utc = TimeZone::Fixed(0);
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  const int years[] = {69, 70, 126, 1100, 1101};
  const int months[] = {kMin, -25, -23, -14, -13, -12, -11, -2, -1, 0, 1, 11, 12, 13, 24, 25, kMax};
  const int days[] = {kMin, -400, -1, 0, 1, 29, 31, 32, 366, kMax};
  const int hours[] = {kMin, -49, -1, 0, 23, 24, 49, kMax};
  const int minutes[] = {-61, 0, 60, kMax};
  const int seconds[] = {kMin, -1, 0, 61, 86400};
  int compared = 0;
  for (const int year : years) {
    for (const int month : months) {
      for (const int day : days) {
        for (const int hour : hours) {
          for (const int minute : minutes) {
            for (const int second : seconds) {
              std::tm fields{};
              fields.tm_year = year;
              fields.tm_mon = month;
              fields.tm_mday = day;
              fields.tm_hour = hour;
              fields.tm_min = minute;
              fields.tm_sec = second;
              std::tm copy = fields;
              const std::time_t made = timegm(&copy);
              // -1 for no moment: it lies outside the range.
              const bool in_range = made >= kEarliestMoment && made <= kLatestMoment;
              const std::int64_t expected = in_range ? made : -1;
              if (FromLocalTime(fields, utc).value_or(-1) != expected) {
                ADD_FAILURE() << "fields " << year << " " << month << " " << day << " " << hour
                              << " " << minute << " " << second;
              }
              compared += in_range ? 1 : 0;
            }
          }
        }
      }
    }
  }
  // The grid must reach the range often enough to mean something.
  EXPECT_GT(compared, 1000);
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
  const TimeZone utc = TimeZone::Fixed(0);
  const TimeZone eastern = Eastern2026();
  const TimeZone india = TimeZone::Fixed(5 * 3600 + 30 * 60);
  const TimeZone newfoundland = TimeZone::Fixed(-(3 * 3600 + 30 * 60));
  const TimeZone japan = TimeZone::Fixed(9 * 3600);
  const TimeZone mean_time = TimeZone::Fixed(-(44 * 60 + 30));
  struct Case {
    const char* zone_name;
    const TimeZone& zone;
    std::int64_t moment;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"UTC", utc, kNow, "2026-12-13T09:05:03+00:00"},
      // Standard and daylight saving time of one zone.
      {"Eastern", eastern, kNow, "2026-12-13T04:05:03-05:00"},
      {"Eastern", eastern, 1782907200, "2026-07-01T08:00:00-04:00"},
      // Offsets with minutes, on either side of UTC.
      {"+05:30", india, kNow, "2026-12-13T14:35:03+05:30"},
      {"-03:30", newfoundland, 1768478400, "2026-01-15T08:30:00-03:30"},
      // The local date is a day ahead of the UTC one.
      {"+09:00", japan, 1797174000, "2026-12-14T00:00:00+09:00"},
      // An offset with seconds has no RFC 3339 form: the same moment in UTC.
      {"-00:44:30", mean_time, kNow, "2026-12-13T09:05:03Z"},
      // No local time outside the supported moments.
      {"UTC", utc, kEarliestMoment - 1, std::nullopt},
      {"UTC", utc, kLatestMoment + 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone_name) + " at " + std::to_string(c.moment));
    EXPECT_EQ(FormatRfc3339Local(c.moment, c.zone), c.text);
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
    EXPECT_EQ(DaysProblem(c.days, kNow, utc), c.problem);
    const bool fails = c.problem && c.problem->ends_with("every check of the row fails");
    const Verdict verdict = CompareDateWindow(c.days, "12/13/2026 9:05:03 AM", kNow, utc);
    EXPECT_EQ(verdict.reason == Reason::kNoThreshold, fails);
  }
}

}  // namespace
}  // namespace halvecote
