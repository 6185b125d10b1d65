/*
 * Judges a date row by turning both sides into seconds since the epoch and comparing them.
 * CompareDateWindow gets the limit from DateThreshold and the status moment from ParseStatusTime
 * followed by FromLocalTime. DaysProblem uses the same DateThreshold, so what it says of a row's
 * days agrees with what the check does with them.
 */
#include "rules/date_window.hpp"

#include <limits>

#include "base/local_time.hpp"
#include "base/numbers.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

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
    // When no delimiter follows, end is npos and the count is far too large, but substr cuts it at
    // the end of the text. A piece is never empty, since start stands on a character that is not
    // the delimiter.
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

}  // namespace

std::optional<std::int64_t> DateThreshold(std::int32_t day_count, std::int64_t now) {
  // The day count is widened before the multiplication: 2147483647 days are about 1.9e14 seconds,
  // far beyond 32 bits.
  const std::int64_t threshold = now + std::int64_t{day_count} * kSecondsPerDay;
  if (threshold < kEarliestMoment || threshold > kLatestMoment) {
    return std::nullopt;
  }
  return threshold;
}

std::optional<std::string> DaysProblem(std::string_view days, std::int64_t now) {
  // Days that are misread are reported first, so the threshold below is worked out only for a
  // number that reads as written.
  if (std::optional<std::string> problem = WholeNumberProblem(days)) {
    return problem;
  }
  const std::optional<std::int32_t> day_count = ToInt(days);
  if (!day_count) {
    return std::nullopt;  // not reached: WholeNumberProblem has named the days
  }
  if (DateThreshold(*day_count, now)) {
    return std::nullopt;
  }
  std::string problem = "'";
  // The threshold is already known to be out of range, so one that is not too early must be too
  // late.
  const bool before = now + std::int64_t{*day_count} * kSecondsPerDay < kEarliestMoment;
  problem.append(days).append(before ? "' days from now lie before 1970"
                                     : "' days from now lie after 3000");
  return problem.append(", where the program knows no local time: every check of the row fails");
}

std::optional<std::tm> ParseStatusTime(std::string_view text) {
  PieceReader reader(text);
  const auto month = reader.Next('/');
  const auto day = reader.Next('/');
  const auto year = reader.Next(' ');
  const auto hour = reader.Next(':');
  const auto minute = reader.Next(':');
  const auto second = reader.Next(' ');
  // The seconds piece consumed one space only. With two spaces before "PM" the marker is " P",
  // whose front is a space, so the hour stays as written unless it is 12, which becomes 0.
  const auto marker = reader.Next('M');
  if (!month || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  std::int64_t hour24 = AtoiSaturating(*hour);
  if (marker) {
    // Only an upper-case P directly after the single space means afternoon.
    if (marker->front() == 'P') {
      // 12 PM stays 12, 1 PM becomes 13 and 12 AM becomes 0. The sum is kept in 64 bits, so an
      // hour near the top of the int range is refused by FitsInt below instead of overflowing
      // here.
      hour24 += hour24 == 12 ? 0 : 12;
    } else if (hour24 == 12) {
      hour24 = 0;
    }
  }
  // A std::tm counts months from 0 and years from 1900, so "3/15/2024" gives month 2 and year 124.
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
  // A negative value marks daylight saving as unknown, where 0 would claim standard time.
  local.tm_isdst = -1;
  return local;
}

Verdict CompareDateWindow(std::string_view days, std::string_view status_time, std::int64_t now,
                          const TimeZone& zone) {
  const std::optional<std::int32_t> day_count = ToInt(days);
  if (!day_count) {
    return Decided(CheckResult::kOlder, Reason::kNoThreshold);
  }
  const std::optional<std::int64_t> threshold = DateThreshold(*day_count, now);
  if (!threshold) {
    return Decided(CheckResult::kOlder, Reason::kNoThreshold);
  }
  // Starting from the unreadable result lets both early returns below hand back the verdict as it
  // is, with the threshold already in it.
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
  // Reaching the threshold exactly passes. With days "-1" the limit is now - 86400: a status time
  // of that very second is compliant, and one second earlier is Older.
  if (*verdict.reading >= *threshold) {
    verdict.result = CheckResult::kCompliant;
    verdict.reason = Reason::kNone;
  } else {
    verdict.reason = Reason::kBeforeThreshold;
  }
  return verdict;
}

}  // namespace halvecote
