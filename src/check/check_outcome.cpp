/*
 * Keeps the tallies of a check in step with its rows and gives states and reasons their fixed
 * output names. Rows must be added through AddRow, since it alone here updates the counts and the
 * bit masks along with the list.
 */
#include "check/check_outcome.hpp"

#include <utility>

namespace halvecote {

void CheckOutcome::AddRow(RowOutcome row) {
  // The bit is the row's index, so it is taken before the row is appended: the third row gets 1 <<
  // 2, which is 4. From index 64 on it is 0, since a wider shift would be undefined; such a row is
  // still counted.
  const std::uint64_t bit = rows.size() < 64 ? std::uint64_t{1} << rows.size() : 0;
  switch (row.state) {
    case RowState::kIgnored:
      ++ignored;
      break;
    case RowState::kCompliant:
      ++compliant;
      break;
    case RowState::kOlder:
      ++older;
      older_rows |= bit;
      break;
    case RowState::kNewer:
      ++newer;
      newer_rows |= bit;
      break;
  }
  // Moved last, after its state has been read.
  rows.push_back(std::move(row));
}

std::string_view RowStateName(RowState state) {
  switch (state) {
    case RowState::kIgnored:
      return "ignored";
    case RowState::kCompliant:
      return "compliant";
    case RowState::kOlder:
      return "older";
    case RowState::kNewer:
      return "newer";
  }
  // Reached only by a value outside the enumeration. With no default case, compilers can warn when
  // a new state lacks a name.
  return {};
}

std::string_view FileStateName(FileState state) {
  switch (state) {
    case FileState::kRead:
      return "read";
    case FileState::kUnreadable:
      return "unreadable";
    case FileState::kChanging:
      return "changing";
    case FileState::kHeldOpen:
      return "held_open";
    case FileState::kTooOld:
      return "too_old";
    case FileState::kEmpty:
      return "empty";
    case FileState::kNotRead:
      return "not_read";
    case FileState::kTooLarge:
      return "too_large";
    case FileState::kUnrelated:
      return "unrelated";
  }
  return {};
}

// The names are string literals, so the views stay valid for the whole run.
std::optional<std::string_view> ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kNone:
      return std::nullopt;
    case Reason::kNoStatusLine:
      return "no_status_line";
    case Reason::kAboveMaximum:
      return "above_maximum";
    case Reason::kNotANumber:
      return "not_a_number";
    case Reason::kDiffers:
      return "differs";
    case Reason::kLowerVersion:
      return "lower_version";
    case Reason::kHigherVersion:
      return "higher_version";
    case Reason::kBeforeThreshold:
      return "before_threshold";
    case Reason::kUnreadableTime:
      return "unreadable_time";
    case Reason::kNoThreshold:
      return "no_threshold";
    case Reason::kIgnoreFlag:
      return "ignore_flag";
    case Reason::kEmptyValue:
      return "empty_value";
    case Reason::kUnsupportedType:
      return "unsupported_type";
  }
  return std::nullopt;
}

}  // namespace halvecote
