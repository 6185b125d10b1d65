// A time zone's offsets from UTC as its zone file gives them: the changes it lists, then the
// rule written at its end for every year after the last of them. Read once, they answer the
// offset of any moment, and the next change after it, without asking the C library, whose
// local-time conversion takes a process-wide lock on every call and searches the zone anew.
//
// Accepted: a zone file of version 2 or later (the 64-bit part is read, the 32-bit one skipped)
// without leap seconds, whose closing rule is empty or a POSIX TZ rule: names of three letters
// or more or in "<...>", offsets "[+-]hh[:mm[:ss]]" (west of UTC positive), and the days of a
// change as "Mm.w.d", "Jn" or "n", with an optional time "/[+-]h[:mm[:ss]]" of up to 167
// hours either way; a daylight name without a rule is refused. Moments are read as the C
// library reads them: before the first change, the first type of the file that is not summer
// time (or the first type); from the last change on, the rule of the year the moment falls
// in, in UTC, or the last change's offset when there is no rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace halvecote {

class ZoneRules {
 public:
  // A change of the zone's offset: from `moment` on, clocks stand `offset` seconds east of UTC.
  struct Change {
    std::int64_t moment;
    std::int64_t offset;
  };

  // The rules of a zone file's bytes; nothing for what the header does not accept.
  static std::optional<ZoneRules> FromZoneFile(std::string_view bytes);

  // The offset east of UTC at `moment`, in seconds.
  std::int64_t OffsetAt(std::int64_t moment) const;
  // The first change after `moment` (the offset in force differs from the one at `moment`),
  // or nothing when the offset never changes again.
  std::optional<Change> NextChange(std::int64_t moment) const;

 private:
  // The rule of the file's last line, for the moments from its last change on.
  struct YearRule {
    // A day of the year on which clocks change: "Mm.w.d", "Jn" or "n".
    struct Day {
      enum class Kind { kMonthWeekDay, kJulianNoLeap, kZeroBased } kind = Kind::kMonthWeekDay;
      int month = 0;             // 1 .. 12
      int week = 0;              // 1 .. 5, 5 the last
      int weekday = 0;           // 0 Sunday .. 6
      int day = 0;               // Jn: 1 .. 365; n: 0 .. 365
      std::int64_t time = 7200;  // seconds of local time after the day's midnight
    };
    std::int64_t standard = 0;  // east of UTC
    bool has_daylight = false;
    std::int64_t daylight = 0;
    Day start;  // of daylight time, in standard time
    Day end;    // of daylight time, in daylight time
  };

  ZoneRules() = default;

  // The offset by the rule, for a moment in UTC year `year`.
  std::int64_t RuleOffset(std::int64_t moment) const;
  // The moments in UTC that daylight time starts and ends in `year`.
  std::int64_t RuleChange(const YearRule::Day& day, std::int64_t year, std::int64_t offset) const;
  static bool ParseRule(std::string_view text, YearRule& rule);

  std::int64_t first_offset_ = 0;  // before the first change
  std::vector<Change> changes_;    // in order of their moments
  std::optional<YearRule> rule_;   // nothing: the last change's offset holds for ever
};

}  // namespace halvecote
