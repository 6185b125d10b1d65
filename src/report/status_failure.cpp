/*
 * Puts into words why an empty or too old status file gave no check, StatusFailureText wording the
 * file's age with ElapsedText and the allowed age with AllowanceText.
 */
#include "report/status_failure.hpp"

namespace halvecote {

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

// Days are tried before hours, so 172800 gives "2d" and not "48h", while 93600 is no whole number
// of days and gives "26h".
std::string AllowanceText(std::int64_t seconds) {
  if (seconds % kSecondsPerDay == 0) {
    return std::to_string(seconds / kSecondsPerDay) + "d";
  }
  if (seconds % kSecondsPerHour == 0) {
    return std::to_string(seconds / kSecondsPerHour) + "h";
  }
  return std::to_string(seconds / kSecondsPerMinute) + "m";
}

// Smaller units are cut, not rounded: 97499 is 27 hours and 299 seconds, so "27h 4m".
std::string ElapsedText(std::int64_t seconds) {
  if (seconds >= kSecondsPerHour) {
    return std::to_string(seconds / kSecondsPerHour) + "h " +
           std::to_string(seconds % kSecondsPerHour / kSecondsPerMinute) + "m";
  }
  if (seconds >= kSecondsPerMinute) {
    return std::to_string(seconds / kSecondsPerMinute) + "m " +
           std::to_string(seconds % kSecondsPerMinute) + "s";
  }
  return std::to_string(seconds) + "s";
}

std::optional<std::string> StatusFailureText(const CheckOutcome& outcome) {
  const FileOutcome& status = outcome.file(InputKind::kStatus);
  if (status.state == FileState::kEmpty) {
    return "holds no status line";
  }
  if (status.state != FileState::kTooOld) {
    return std::nullopt;
  }
  std::string text = "written ";
  // A missing time of writing counts as the moment of the check and reads "0s".
  text.append(ElapsedText(outcome.checked_at - status.modified.value_or(outcome.checked_at)));
  text.append(" ago, older than ").append(AllowanceText(outcome.max_age.value_or(0)));
  return text;
}

}  // namespace halvecote
