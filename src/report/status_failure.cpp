/*
 * Turns what became of the status file into a short phrase for a reader, by its state alone. Only
 * the stale case is computed: ElapsedText words the file's age, and DurationText the limit it went
 * past.
 */
#include "report/status_failure.hpp"

#include "base/duration.hpp"

namespace halvecote {

// Each division drops the remainder, so 97499 seconds still read "27h 4m" and 3599 read "59m 59s".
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
  if (status.state == FileState::kTooLarge) {
    return status.too_large;
  }
  if (status.state == FileState::kUnrelated) {
    return "names none of the policy's attributes";
  }
  if (status.state != FileState::kTooOld) {
    return std::nullopt;
  }
  std::string text = "written ";
  // Without a modification time the check's own moment stands in, which makes the age "0s".
  text.append(ElapsedText(outcome.checked_at - status.modified.value_or(outcome.checked_at)));
  text.append(" ago, older than ").append(DurationText(outcome.max_age.value_or(0)));
  return text;
}

}  // namespace halvecote
