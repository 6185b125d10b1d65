#include "rules/date_window.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "base/numbers.hpp"

namespace halvecote {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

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

}  // namespace

std::optional<std::tm> ToLocalTime(std::int64_t moment, const TimeZone& zone) {
  if (!InRange(moment)) {
    return std::nullopt;
  }
  return zone.LocalTime(moment);
}

std::optional<std::int64_t> FromLocalTime(const std::tm& local, const TimeZone& zone) {
  // mktime is no help here: on a local time that the clocks pass twice or skip it decides by
  // a guess that it keeps process-wide from its previous call, so one status time would read
  // differently after another row. Instead the zone is asked only what localtime answers,
  // which is the zone's own rules on every platform. A zone's offset changes lie far more
  // than two days apart and no offset reaches a day, so the offsets a day either side of the
  // fields read as UTC are the only two that can apply. An offset is right when the moment it
  // gives shows the fields again. When both are, the clocks passed this time twice, and the
  // first instant is taken: the earlier one is also the cautious reading for a freshness
  // check. When neither is, the clocks skipped it, and the offset in force before the change
  // places it, as if the clocks had not yet moved.
  const std::int64_t as_utc = FieldsAsUtc(local);
  if (as_utc < kEarliestMoment - kSecondsPerDay || as_utc > kLatestMoment + kSecondsPerDay) {
    return std::nullopt;
  }
  // Local time is known only within the range, so the probes stay inside it.
  const std::optional<std::int64_t> offset_before =
      OffsetAt(std::max(as_utc - kSecondsPerDay, kEarliestMoment), zone);
  const std::optional<std::int64_t> offset_after =
      OffsetAt(std::min(as_utc + kSecondsPerDay, kLatestMoment), zone);
  if (!offset_before || !offset_after) {
    return std::nullopt;
  }
  // The same offset a day either side: no change lies between, so it is the offset of the
  // moment it gives too, and there is nothing to choose.
  if (*offset_before == *offset_after) {
    const std::int64_t moment = as_utc - *offset_before;
    return InRange(moment) ? std::optional<std::int64_t>(moment) : std::nullopt;
  }
  std::optional<std::int64_t> first;
  for (const std::int64_t offset : {*offset_before, *offset_after}) {
    const std::int64_t moment = as_utc - offset;
    if (InRange(moment) && OffsetAt(moment, zone) == offset && (!first || moment < *first)) {
      first = moment;
    }
  }
  const std::int64_t moment = first.value_or(as_utc - *offset_before);
  if (!InRange(moment)) {
    return std::nullopt;
  }
  return moment;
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
  const std::int64_t threshold = now + std::int64_t{*day_count} * kSecondsPerDay;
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
