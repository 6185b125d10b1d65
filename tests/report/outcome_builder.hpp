// Outcomes of a check built by hand, for the writers' tests. A writer only renders an outcome,
// so its tests say what the outcome holds instead of staging files for a check to decide: a
// change to a rule or a reader then fails the check's tests, not the writers'.
//
// The builder keeps what every check's outcome keeps, so that no writer is tested on an
// outcome no check gives: the counts come from CheckOutcome::AddRow, `made` from the needed
// files, the exit status from both as the check sets it, and Build() refuses rows of a check
// that was not made, moments on a row that is no D_T row, a reason on a file that was read or
// too old, a stale status file without --max-age or a modification time, and a status file
// said to be writable or not (a check asks that of the policy's files alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "check/check_outcome.hpp"

namespace halvecote::test {

// The moment a built check is made at: 2026-12-13 09:05:03 UTC.
inline constexpr std::int64_t kCheckedAt = 1797152703;

class OutcomeBuilder {
 public:
  // A check made at kCheckedAt, with all three files read, at the paths of the package's
  // folder: /etc/halvecote/Brenmoor.cfg, Vantorel.cfg and Brenmoor.txt; no rows yet.
  OutcomeBuilder();

  // Appends a row, in definition order; `actual` is nothing when no status line named it.
  OutcomeBuilder& Row(std::string name, ValueType type, std::string desired,
                      std::optional<std::string> actual, RowState state,
                      Reason reason = Reason::kNone);
  // The moments of the last row, a D_T row: the moment its time had to reach and the moment
  // its status time was read as, each with its RFC 3339 text, or none where the moment has no
  // local time.
  OutcomeBuilder& Threshold(std::int64_t moment, std::optional<std::string> text = std::nullopt);
  OutcomeBuilder& Reading(std::int64_t moment, std::optional<std::string> text = std::nullopt);
  // The last row's threshold as the text report shows a failing D_T row's desired value.
  OutcomeBuilder& ShownThreshold(std::string text);

  // What became of a file. A file that could not be read or kept changing has the system's
  // reason; when none is named here, the one a check gives for a missing file or a changing
  // one.
  OutcomeBuilder& File(InputKind kind, FileState state,
                       std::optional<std::string> reason = std::nullopt);
  // The path a file was opened at; diagnostics show an empty one as "".
  OutcomeBuilder& Path(InputKind kind, std::string path);
  // When a file was last written, seconds since the epoch.
  OutcomeBuilder& Modified(InputKind kind, std::int64_t moment);
  // The digest of a policy file as read, given in 64 hexadecimal digits; none unless given.
  OutcomeBuilder& Digest(InputKind kind, std::string_view hex);
  // Whether others than the administrators may write a policy file as opened, and its
  // folder; unknown unless given.
  OutcomeBuilder& Writable(InputKind kind, platform::OthersMayWrite file,
                           platform::OthersMayWrite folder);

  OutcomeBuilder& CheckedAt(std::int64_t moment);
  // The --max-age allowance, in seconds.
  OutcomeBuilder& MaxAge(std::int64_t seconds);
  OutcomeBuilder& References(ReferenceVersions references);
  // A reader's message, after those before it.
  OutcomeBuilder& Message(std::string line);
  // How many messages there were beyond those kept.
  OutcomeBuilder& MessagesOmitted(std::size_t count);
  // A problem of the policy the check read; line 0 for one of the arguments.
  OutcomeBuilder& PolicyProblem(std::string file, std::size_t line, std::string name,
                                std::string problem);
  OutcomeBuilder& PolicyProblemsOmitted(std::size_t count);
  // The name of a row the policy loaded, for a check that was not made, after those before
  // it.
  OutcomeBuilder& Unchecked(std::string name);
  // Others may write the file's folder: `writers`, named as its part of the way; and the
  // problem of it, with who and the mending command.
  OutcomeBuilder& WritableFolder(InputKind kind, platform::Writers writers);
  OutcomeBuilder& WriteAccessProblem(std::string file, std::string path, std::string problem,
                                     std::string who, std::string mend);

  // The outcome; throws std::logic_error for one that no check gives (see above).
  CheckOutcome Build() const;

 private:
  struct PendingRow {
    RowOutcome row;
    std::optional<DateMoments> moments;
  };

  FileOutcome& file(InputKind kind);
  DateMoments& last_moments();

  // Everything but the rows and what follows from them.
  CheckOutcome outcome_;
  std::vector<PendingRow> rows_;
};

}  // namespace halvecote::test
