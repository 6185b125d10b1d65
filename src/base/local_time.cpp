#include "base/local_time.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace halvecote {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 0 is January):
// counted in 400-year eras from a year that starts in March, so the leap day comes last.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month0, std::int64_t day) {
  year -= month0 < 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * ((month0 + 10) % 12) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// No zone's clocks stand further from UTC: a TZ string may put standard time up to 24:59:59
// from it, and summer time an hour beyond that.
constexpr std::int64_t kMaxOffset = std::int64_t{26} * 3600;

// How often FromLocalTime looks at the zone. A zone that left an offset and came back to it
// within this time could do so between two looks, unseen; the zone database has never brought
// a zone back within days.
constexpr std::int64_t kStep = std::int64_t{3} * 3600;

bool InRange(std::int64_t moment) { return moment >= kEarliestMoment && moment <= kLatestMoment; }

// The zone's offset from UTC (east positive) at a moment in range.
std::optional<std::int64_t> OffsetAt(std::int64_t moment, const TimeZone& zone) {
  const std::optional<std::tm> local = zone.LocalTime(moment);
  if (!local) {
    return std::nullopt;
  }
  return FieldsAsUtc(*local) - moment;
}

// Writes `value` in decimal at `out`, with zeros in front up to `width` digits; returns the
// end. Every D_T row and file of a JSON report writes a dozen of these: they build no string.
char* WritePadded(char* out, std::int64_t value, std::size_t width) {
  char digits[24];
  const auto length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  for (std::size_t i = length; i < width; ++i) {
    *out++ = '0';
  }
  return std::copy(digits, digits + length, out);
}

// Room for the fields of any std::tm, each an int, and an offset after them.
constexpr std::size_t kRfc3339Room = 160;

// "YYYY-MM-DDThh:mm:ss" of broken-down fields, without an offset, written at `out`; returns
// the end.
char* WriteRfc3339Fields(char* out, const std::tm& fields) {
  out = WritePadded(out, std::int64_t{fields.tm_year} + 1900, 4);
  *out++ = '-';
  out = WritePadded(out, fields.tm_mon + 1, 2);
  *out++ = '-';
  out = WritePadded(out, fields.tm_mday, 2);
  *out++ = 'T';
  out = WritePadded(out, fields.tm_hour, 2);
  *out++ = ':';
  out = WritePadded(out, fields.tm_min, 2);
  *out++ = ':';
  return WritePadded(out, fields.tm_sec, 2);
}

// FromLocalTime by a zone's changes, which it goes through in order from the first moment that
// could show the fields to the last, as the walk below does, but knowing each change.
std::optional<std::int64_t> FromLocalFields(std::int64_t fields, const ZoneRules& rules) {
  const std::int64_t end = std::min(fields + kMaxOffset, kLatestMoment);
  std::int64_t at = std::max(fields - kMaxOffset, kEarliestMoment);
  std::int64_t offset = rules.OffsetAt(at);
  std::optional<std::int64_t> skipped_from;
  for (;;) {
    const std::optional<ZoneRules::Change> next = rules.NextChange(at);
    // The offset holds from `at` up to the next change.
    const std::int64_t last = next && next->moment - 1 < end ? next->moment - 1 : end;
    const std::int64_t moment = fields - offset;
    if (moment >= at && moment <= last) {
      return moment;
    }
    if (!next || next->moment > end) {
      break;
    }
    if (!skipped_from && fields >= next->moment + offset && fields < next->moment + next->offset) {
      skipped_from = offset;
    }
    at = next->moment;
    offset = next->offset;
  }
  if (!skipped_from || !InRange(fields - *skipped_from)) {
    return std::nullopt;
  }
  return fields - *skipped_from;
}

}  // namespace

std::int64_t FieldsAsUtc(const std::tm& fields) {
  const std::int64_t month = fields.tm_mon;
  const std::int64_t year_shift = month >= 0 ? month / 12 : -((11 - month) / 12);
  const std::int64_t year = std::int64_t{fields.tm_year} + 1900 + year_shift;
  const std::int64_t days = DaysFromCivil(year, month - year_shift * 12, 1) + fields.tm_mday - 1;
  return days * kSecondsPerDay + std::int64_t{fields.tm_hour} * 3600 +
         std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

std::tm UtcFields(std::int64_t moment) {
  const std::chrono::sys_seconds time{std::chrono::seconds{moment}};
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_wday = static_cast<int>(std::chrono::weekday{day}.c_encoding());
  fields.tm_yday = static_cast<int>(
      (day - std::chrono::sys_days{date.year() / std::chrono::January / 1}).count());
  return fields;
}

std::optional<std::tm> ToLocalTime(std::int64_t moment, const TimeZone& zone) {
  if (!InRange(moment)) {
    return std::nullopt;
  }
  return zone.LocalTime(moment);
}

std::optional<std::int64_t> FromLocalTime(const std::tm& local, const TimeZone& zone) {
  // mktime is no help here: on a local time that the clocks pass twice or skip it decides by
  // a guess that it keeps process-wide from its previous call, so one status time would read
  // differently after another row. The zone is asked only what localtime answers, the local
  // time of a moment, which is the zone's own rules on every platform. No offset reaches
  // kMaxOffset, so only the moments that close to the fields read as UTC can show them. The
  // walk goes through those moments in order, looking at the zone every kStep and bisecting
  // down to the second wherever two looks differ, so it finds every change, however close to
  // the next; between two looks with one offset, that offset holds throughout (see kStep).
  // The first moment that shows the fields ends the walk: when the clocks passed them twice,
  // the first instant is also the cautious reading for a freshness check. When none shows
  // them, the clocks skipped them, and the offset in force before the first change that
  // skipped them places them, as if the clocks had not yet moved.
  const std::int64_t fields = FieldsAsUtc(local);
  if (fields < kEarliestMoment - kMaxOffset || fields > kLatestMoment + kMaxOffset) {
    return std::nullopt;
  }
  if (const ZoneRules* rules = zone.rules()) {
    return FromLocalFields(fields, *rules);
  }
  // Local time is known only within the range, so the walk stays inside it.
  const std::int64_t end = std::min(fields + kMaxOffset, kLatestMoment);
  std::int64_t at = std::max(fields - kMaxOffset, kEarliestMoment);
  std::optional<std::int64_t> offset = OffsetAt(at, zone);
  if (!offset) {
    return std::nullopt;
  }
  if (fields - *offset == at) {
    return at;
  }
  std::optional<std::int64_t> skipped_from;
  // Moments ahead of `at` whose offsets are known, the nearest on top: the next look, and the
  // middles of a bisection towards it. Each lies at least twice as far from `at` as the one
  // above it, and the farthest at most kStep.
  struct Look {
    std::int64_t moment;
    std::int64_t offset;
  };
  std::array<Look, std::bit_width(static_cast<std::uint64_t>(kStep))> ahead;
  std::size_t looks = 0;
  while (at < end || looks > 0) {
    if (looks == 0) {
      const std::int64_t next = std::min((at / kStep + 1) * kStep, end);
      const std::optional<std::int64_t> next_offset = OffsetAt(next, zone);
      if (!next_offset) {
        return std::nullopt;
      }
      ahead[looks++] = {next, *next_offset};
    }
    const Look look = ahead[looks - 1];
    if (look.offset == *offset) {
      // One offset from `at` to the look: the fields show within if their moment lies there.
      const std::int64_t moment = fields - *offset;
      if (moment > at && moment <= look.moment) {
        return moment;
      }
      at = look.moment;
      --looks;
    } else if (look.moment == at + 1) {
      // A change at the look. Moving forward, the clocks skip the local times from
      // `look.moment + offset` up to `look.moment + look.offset`.
      if (!skipped_from && fields >= look.moment + *offset && fields < look.moment + look.offset) {
        skipped_from = *offset;
      }
      at = look.moment;
      offset = look.offset;
      --looks;
      if (fields - *offset == at) {
        return at;
      }
    } else {
      const std::int64_t middle = at + (look.moment - at) / 2;
      const std::optional<std::int64_t> middle_offset = OffsetAt(middle, zone);
      if (!middle_offset) {
        return std::nullopt;
      }
      ahead[looks++] = {middle, *middle_offset};
    }
  }
  // Within the range the local time a moment shows moves up second by second or jumps: when
  // none shows the fields and no jump passed over them, their moment lies beyond an end.
  if (!skipped_from || !InRange(fields - *skipped_from)) {
    return std::nullopt;
  }
  return fields - *skipped_from;
}

std::string FormatThreshold(const std::tm& local) {
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%2d/%lld %02d:%02d:%02d %s", local.tm_mon + 1,
                local.tm_mday, static_cast<long long>(local.tm_year) + 1900, hour12, local.tm_min,
                local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string FormatRfc3339Utc(std::int64_t moment) {
  char text[kRfc3339Room];
  char* end = WriteRfc3339Fields(text, UtcFields(moment));
  *end++ = 'Z';
  return {text, end};
}

std::string FormatRfc3339(std::int64_t moment, const std::tm& local) {
  const std::int64_t offset = FieldsAsUtc(local) - moment;
  if (offset % 60 != 0) {
    return FormatRfc3339Utc(moment);
  }
  const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  char text[kRfc3339Room];
  char* end = WriteRfc3339Fields(text, local);
  *end++ = offset < 0 ? '-' : '+';
  end = WritePadded(end, minutes / 60, 2);
  *end++ = ':';
  end = WritePadded(end, minutes % 60, 2);
  return {text, end};
}

std::optional<std::string> FormatRfc3339Local(std::int64_t moment, const TimeZone& zone) {
  const std::optional<std::tm> local = ToLocalTime(moment, zone);
  if (!local) {
    return std::nullopt;
  }
  return FormatRfc3339(moment, *local);
}

}  // namespace halvecote
