// What one check found, decided once: every row with its state and why, the three files and
// what became of them, the references as used, the readers' messages, the counts and the
// exit status. The writers (text, JSON, monitoring plugin, metrics) only render it: none of
// them looks at an ignore flag, a rule or a file's error number itself, so they cannot
// disagree on what the check found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/exit_status.hpp"
#include "input/file_outcome.hpp"
#include "policy/policy_problems.hpp"

namespace halvecote {

enum class RowState { kIgnored, kCompliant, kOlder, kNewer };

// What a D_T row read: its threshold and the status time, as moments and in RFC 3339 with the
// local offset; nothing where there is none.
struct DateMoments {
  std::optional<std::int64_t> threshold;
  std::optional<std::string> threshold_text;
  std::optional<std::int64_t> reading;
  std::optional<std::string> reading_text;
  // A failing row's threshold in the text report's layout, when it has one.
  std::optional<std::string> shown_threshold;
};

struct RowOutcome {
  std::string name;
  ValueType type = ValueType::kInt;
  std::string desired;                // as defined; a VER row's resolved reference version
  std::optional<std::string> actual;  // nothing when no status line named the row
  RowState state = RowState::kOlder;
  Reason reason = Reason::kNone;  // why not compliant, or why not checked
  // D_T rows only. Kept apart, so that every other row stays small: a short run's cost is
  // mostly the pages it touches, and the rows are the largest thing it builds. Set once, when
  // the row is decided; copies of an outcome share it.
  std::shared_ptr<const DateMoments> moments;

  // What the text report shows as the desired value: a failing D_T row's threshold in the
  // report's layout, else the desired text.
  const std::string& shown_desired() const {
    return moments && moments->shown_threshold ? *moments->shown_threshold : desired;
  }
  std::optional<std::int64_t> threshold() const {
    return moments ? moments->threshold : std::nullopt;
  }
  std::optional<std::int64_t> reading() const { return moments ? moments->reading : std::nullopt; }
};

// The files in the order they are read.
enum class InputKind { kReferences, kDefinitions, kStatus };

struct CheckOutcome {
  std::int64_t checked_at = 0;        // the moment of the check, seconds since the epoch
  std::array<FileOutcome, 3> files;   // by InputKind
  ReferenceVersions references;       // as the rows used them
  std::vector<std::string> messages;  // the first readers' messages, without line ends
  std::size_t messages_omitted = 0;   // how many more there were
  // What --check-definitions would say of the policy the check read: the first few problems
  // of the arguments and of the definition and reference files that were read whole.
  std::vector<PolicyProblem> policy_problems;
  std::size_t policy_problems_omitted = 0;  // how many more there were
  std::vector<RowOutcome> rows;             // every row loaded, in definition order; none when
                                            // the check was not made
  // The names of the rows loaded, in definition order, when the check was not made: a form
  // that names every row of the policy (Intune's settings) names them all the same.
  std::vector<std::string> unchecked_names;
  // The older and newer rows, bit i for rows[i] (a table holds at most 63), which outlive the
  // rows themselves: a fleet counts each attribute's machines by them once the rows are gone.
  std::uint64_t older_rows = 0;
  std::uint64_t newer_rows = 0;
  int older = 0;
  int newer = 0;
  int compliant = 0;
  int ignored = 0;
  // True when every file the check needs was read and current: only then do the rows say
  // anything about the machine.
  bool conclusive = false;
  // The status of text and JSON mode: the number of older rows, or the reason none was made.
  int exit_status = 0;
  std::optional<std::int64_t> max_age;  // the --max-age allowance in seconds, if any
  // The status file would have been waited for and was left unread, to be looked at again
  // later (CheckSettings::look); nothing else is set.
  bool set_aside = false;

  const FileOutcome& file(InputKind kind) const { return files[static_cast<std::size_t>(kind)]; }
  // Appends a row and counts it in its state.
  void AddRow(RowOutcome row);
  int checked() const { return older + newer + compliant; }
};

// The names that JSON and the metrics give states and reasons.
std::string_view RowStateName(RowState state);
std::string_view FileStateName(FileState state);
// Nothing for Reason::kNone.
std::optional<std::string_view> ReasonName(Reason reason);

}  // namespace halvecote
