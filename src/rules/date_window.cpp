#include "rules/date_window.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <limits>

#include "base/numbers.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// No zone's clocks stand further from UTC: a TZ string may put standard time up to 24:59:59
// from it, and summer time an hour beyond that.
constexpr std::int64_t kMaxOffset = std::int64_t{26} * 3600;

// How often FromLocalTime looks at the zone. A zone that left an offset and came back to it
// within this time could do so between two looks, unseen; the zone database has never brought
// a zone back within days.
constexpr std::int64_t kStep = std::int64_t{3} * 3600;

// strtok over a view, with a delimiter of its own for each call: skips delimiters, then
// takes the text up to the next one (which is consumed) or to the end.
class PieceReader {
 public:
  explicit PieceReader(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> Next(char delimiter) {
    std::size_t start = 0;
    while (start < rest_.size() && rest_[start] == delimiter) {
      ++start;
    }
    if (start == rest_.size()) {
      rest_ = {};
      return std::nullopt;
    }
    const std::size_t end = rest_.find(delimiter, start);
    const std::string_view piece = rest_.substr(start, end - start);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    return piece;
  }

 private:
  std::string_view rest_;
};

bool FitsInt(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

bool InRange(std::int64_t moment) { return moment >= kEarliestMoment && moment <= kLatestMoment; }

// The zone's offset from UTC (east positive) at a moment in range.
std::optional<std::int64_t> OffsetAt(std::int64_t moment, const TimeZone& zone) {
  const std::optional<std::tm> local = zone.LocalTime(moment);
  if (!local) {
    return std::nullopt;
  }
  return FieldsAsUtc(*local) - moment;
}

// `value` in decimal, with zeros in front up to `width` digits.
void AppendPadded(std::string& text, std::int64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) {
    text.append(width - digits.size(), '0');
  }
  text.append(digits);
}

// "YYYY-MM-DDThh:mm:ss" of broken-down fields, without an offset.
std::string FormatRfc3339Fields(const std::tm& fields) {
  std::string text;
  AppendPadded(text, std::int64_t{fields.tm_year} + 1900, 4);
  text += '-';
  AppendPadded(text, fields.tm_mon + 1, 2);
  text += '-';
  AppendPadded(text, fields.tm_mday, 2);
  text += 'T';
  AppendPadded(text, fields.tm_hour, 2);
  text += ':';
  AppendPadded(text, fields.tm_min, 2);
  text += ':';
  AppendPadded(text, fields.tm_sec, 2);
  return text;
}

// The moment the days reach from `now`; the rule and the problem of the days both take it
// from here, so they cannot disagree.
std::int64_t ThresholdOf(std::int32_t day_count, std::int64_t now) {
  return now + std::int64_t{day_count} * kSecondsPerDay;
}

}  // namespace

std::optional<std::string> DaysProblem(std::string_view days, std::int64_t now,
                                       const TimeZone& zone) {
  if (std::optional<std::string> problem = WholeNumberProblem(days)) {
    return problem;
  }
  const std::optional<std::int32_t> day_count = ToInt(days);
  if (!day_count) {
    return std::nullopt;  // not reached: WholeNumberProblem has named the days
  }
  const std::int64_t threshold = ThresholdOf(*day_count, now);
  if (ToLocalTime(threshold, zone)) {
    return std::nullopt;
  }
  std::string problem = "'";
  problem.append(days).append(threshold < kEarliestMoment ? "' days from now lie before 1970"
                                                          : "' days from now lie after 3000");
  return problem.append(", where the program knows no local time: every check of the row fails");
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
  return FormatRfc3339Fields(UtcFields(moment)) + "Z";
}

std::string FormatRfc3339(std::int64_t moment, const std::tm& local) {
  const std::int64_t offset = FieldsAsUtc(local) - moment;
  if (offset % 60 != 0) {
    return FormatRfc3339Utc(moment);
  }
  const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  std::string text = FormatRfc3339Fields(local);
  text += offset < 0 ? '-' : '+';
  AppendPadded(text, minutes / 60, 2);
  text += ':';
  AppendPadded(text, minutes % 60, 2);
  return text;
}

std::optional<std::string> FormatRfc3339Local(std::int64_t moment, const TimeZone& zone) {
  const std::optional<std::tm> local = ToLocalTime(moment, zone);
  if (!local) {
    return std::nullopt;
  }
  return FormatRfc3339(moment, *local);
}

std::optional<std::tm> ParseStatusTime(std::string_view text) {
  PieceReader reader(text);
  const auto month = reader.Next('/');
  const auto day = reader.Next('/');
  const auto year = reader.Next(' ');
  const auto hour = reader.Next(':');
  const auto minute = reader.Next(':');
  const auto second = reader.Next(' ');
  const auto marker = reader.Next('M');
  if (!month || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  std::int64_t hour24 = AtoiSaturating(*hour);
  if (marker) {
    // Only an upper-case P directly after the single space means afternoon.
    if (marker->front() == 'P') {
      hour24 += hour24 == 12 ? 0 : 12;
    } else if (hour24 == 12) {
      hour24 = 0;
    }
  }
  const std::int64_t month0 = std::int64_t{AtoiSaturating(*month)} - 1;
  const std::int64_t year1900 = std::int64_t{AtoiSaturating(*year)} - 1900;
  if (!FitsInt(month0) || !FitsInt(year1900) || !FitsInt(hour24)) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_sec = AtoiSaturating(*second);
  local.tm_min = AtoiSaturating(*minute);
  local.tm_hour = static_cast<int>(hour24);
  local.tm_mday = AtoiSaturating(*day);
  local.tm_mon = static_cast<int>(month0);
  local.tm_year = static_cast<int>(year1900);
  local.tm_isdst = -1;
  return local;
}

Verdict CompareDateWindow(std::string_view days, std::string_view status_time, std::int64_t now,
                          const TimeZone& zone) {
  const std::optional<std::int32_t> day_count = ToInt(days);
  if (!day_count) {
    return Decided(CheckResult::kOlder, Reason::kNoThreshold);
  }
  const std::int64_t threshold = ThresholdOf(*day_count, now);
  if (!ToLocalTime(threshold, zone)) {
    return Decided(CheckResult::kOlder, Reason::kNoThreshold);
  }
  Verdict verdict = Decided(CheckResult::kOlder, Reason::kUnreadableTime);
  verdict.threshold = threshold;
  const std::optional<std::tm> status_local = ParseStatusTime(status_time);
  if (!status_local) {
    return verdict;
  }
  verdict.reading = FromLocalTime(*status_local, zone);
  if (!verdict.reading) {
    return verdict;
  }
  if (*verdict.reading >= threshold) {
    verdict.result = CheckResult::kCompliant;
    verdict.reason = Reason::kNone;
  } else {
    verdict.reason = Reason::kBeforeThreshold;
  }
  return verdict;
}

}  // namespace halvecote
