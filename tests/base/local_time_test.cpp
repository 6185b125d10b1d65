#include "base/local_time.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "test_util.hpp"

namespace halvecote {
namespace {

using test::Eastern2026;
using test::Fields;
using test::Utc;
using test::ZoneWithChanges;

// 2026-12-13 09:05:03 UTC
constexpr std::int64_t kNow = 1797152703;

// Zones whose clocks move twice in one night, a few hours or a minute apart: a time shown only
// between the two changes, one skipped by the second, and one repeated after a spell of summer
// time are all found. Looking a day either side of a time sees neither the spell nor, where
// the zone comes back to its first offset, any change at all.
TEST(FromLocalTime, FindsEachOfTwoChangesHoursApart) {
  constexpr std::int64_t kHour = 3600;
  // Summer time for three hours: 1:00 to 2:00 is skipped, 4:00 to 5:00 repeated.
  const std::vector<test::ZoneChange> spell_changes = {{"2026-03-29 01:00:00", kHour},
                                                       {"2026-03-29 04:00:00", 0}};
  // Summer time, then two hours later another hour: 1:00 to 2:00 and 4:00 to 5:00 are skipped.
  const std::vector<test::ZoneChange> steps_changes = {{"2026-03-29 01:00:00", kHour},
                                                       {"2026-03-29 03:00:00", 2 * kHour}};
  // The same a minute apart: 1:00 to 2:00 and 2:01 to 3:01 are skipped.
  const std::vector<test::ZoneChange> minute_changes = {{"2026-03-29 01:00:00", kHour},
                                                        {"2026-03-29 01:01:00", 2 * kHour}};
  // Each zone asked of a function, and read from a zone file, as the machine's zone is.
  const TimeZone spell = ZoneWithChanges(0, spell_changes);
  const TimeZone steps = ZoneWithChanges(0, steps_changes);
  const TimeZone minute = ZoneWithChanges(0, minute_changes);
  const TimeZone spell_file = test::ZoneFileWithChanges(0, spell_changes);
  const TimeZone steps_file = test::ZoneFileWithChanges(0, steps_changes);
  const TimeZone minute_file = test::ZoneFileWithChanges(0, minute_changes);
  struct Case {
    const char* zone_name;
    const TimeZone& zone;
    const TimeZone& file_zone;
    std::string local;
    std::string utc;
  };
  const Case cases[] = {
      {"spell", spell, spell_file, "2026-03-29 00:59:59", "2026-03-29 00:59:59"},
      {"spell", spell, spell_file, "2026-03-29 01:30:00", "2026-03-29 01:30:00"},  // skipped
      {"spell", spell, spell_file, "2026-03-29 02:00:00", "2026-03-29 01:00:00"},
      {"spell", spell, spell_file, "2026-03-29 03:30:00", "2026-03-29 02:30:00"},
      {"spell", spell, spell_file, "2026-03-29 04:00:00", "2026-03-29 03:00:00"},  // repeated
      {"spell", spell, spell_file, "2026-03-29 04:59:59", "2026-03-29 03:59:59"},
      {"spell", spell, spell_file, "2026-03-29 05:00:00", "2026-03-29 05:00:00"},
      {"steps", steps, steps_file, "2026-03-29 01:30:00", "2026-03-29 01:30:00"},  // skipped
      {"steps", steps, steps_file, "2026-03-29 02:00:00", "2026-03-29 01:00:00"},
      {"steps", steps, steps_file, "2026-03-29 03:59:59", "2026-03-29 02:59:59"},
      {"steps", steps, steps_file, "2026-03-29 04:30:00", "2026-03-29 03:30:00"},  // skipped
      {"steps", steps, steps_file, "2026-03-29 05:00:00", "2026-03-29 03:00:00"},
      {"minute", minute, minute_file, "2026-03-29 01:30:00", "2026-03-29 01:30:00"},  // skipped
      {"minute", minute, minute_file, "2026-03-29 02:00:30", "2026-03-29 01:00:30"},
      {"minute", minute, minute_file, "2026-03-29 02:30:00", "2026-03-29 01:30:00"},  // skipped
      {"minute", minute, minute_file, "2026-03-29 03:01:00", "2026-03-29 01:01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone_name) + ", " + c.local);
    EXPECT_EQ(FromLocalTime(Fields(c.local), c.zone), Utc(c.utc));
    EXPECT_EQ(FromLocalTime(Fields(c.local), c.file_zone), Utc(c.utc)) << "from the zone file";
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

}  // namespace
}  // namespace halvecote
