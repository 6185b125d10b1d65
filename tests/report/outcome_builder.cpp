/*
 * Collects a check's outcome from chained calls and, at the end, derives what no call sets
 * directly: whether the check was made, the row counts and the exit status. Settings for files,
 * messages and the policy go straight into a stored outcome, while rows wait in a list of their
 * own. A date moment goes to the row added last, so the order of calls matters there. The final
 * step works on a copy and throws when the settings contradict each other.
 */
#include "report/outcome_builder.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/exit_status.hpp"
#include "check/compliance_check.hpp"

namespace halvecote::test {

namespace {

// The path is put together before the name is moved into the outcome, since the name's text can't
// be relied on after the move. The file starts as read and without a reason, a pair that Build()
// accepts.
FileOutcome PackageFile(std::string message_name, bool needed) {
  FileOutcome file;
  file.path = "/etc/halvecote/" + message_name;
  file.shown_path = file.path;
  file.message_name = std::move(message_name);
  file.needed = needed;
  file.state = FileState::kRead;
  return file;
}

}  // namespace

// Only the definitions and the status file are needed, so a references file that fails later still
// leaves the check made.
OutcomeBuilder::OutcomeBuilder() {
  outcome_.checked_at = kCheckedAt;
  file(InputKind::kReferences) = PackageFile("Brenmoor.cfg", false);
  file(InputKind::kDefinitions) = PackageFile("Vantorel.cfg", true);
  file(InputKind::kStatus) = PackageFile("Brenmoor.txt", true);
  // Diagnostics call the status file by its path.
  file(InputKind::kStatus).message_name = file(InputKind::kStatus).shown_path;
}

OutcomeBuilder& OutcomeBuilder::Row(std::string name, ValueType type, std::string desired,
                                    std::optional<std::string> actual, RowState state,
                                    Reason reason) {
  PendingRow pending;
  pending.row.name = std::move(name);
  pending.row.type = type;
  pending.row.desired = std::move(desired);
  pending.row.actual = std::move(actual);
  pending.row.state = state;
  pending.row.reason = reason;
  rows_.push_back(std::move(pending));
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Threshold(std::int64_t moment, std::optional<std::string> text) {
  DateMoments& moments = last_moments();
  moments.threshold = moment;
  moments.threshold_text = std::move(text);
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Reading(std::int64_t moment, std::optional<std::string> text) {
  DateMoments& moments = last_moments();
  moments.reading = moment;
  moments.reading_text = std::move(text);
  return *this;
}

// Creates the row's moments when there are none yet, so this call alone already makes Build()
// insist on a D_T row.
OutcomeBuilder& OutcomeBuilder::ShownThreshold(std::string text) {
  last_moments().shown_threshold = std::move(text);
  return *this;
}

OutcomeBuilder& OutcomeBuilder::File(InputKind kind, FileState state,
                                     std::optional<std::string> reason) {
  // A reason given by the caller wins. A state outside these three, such as kTooOld, keeps an
  // absent reason, as Build() demands of it.
  if (!reason && state == FileState::kUnreadable) {
    reason = "No such file or directory";
  } else if (!reason && state == FileState::kChanging) {
    reason = "changed while being read";
  } else if (!reason && state == FileState::kHeldOpen) {
    reason = "held open by a writer";
  }
  FileOutcome& outcome = file(kind);
  outcome.state = state;
  outcome.reason = std::move(reason);
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Path(InputKind kind, std::string path) {
  FileOutcome& outcome = file(kind);
  // Has to come before `path` is moved from below. Only the status file's message name follows the
  // new path; the policy files keep their plain names.
  outcome.shown_path = DisplayedPath(path);
  if (kind == InputKind::kStatus) {
    outcome.message_name = outcome.shown_path;
  }
  outcome.path = std::move(path);
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Modified(InputKind kind, std::int64_t moment) {
  file(kind).modified = moment;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Digest(InputKind kind, std::string_view hex) {
  // With 64 digits every pair below lies inside the text: the last byte, i = 31, takes digits 62
  // and 63. A pair "a5" becomes 165.
  if (hex.size() != 2 * kSha256Size) {
    throw std::logic_error("a SHA-256 is 64 hexadecimal digits");
  }
  Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] =
        static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  }
  file(kind).sha256 = digest;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Writable(InputKind kind, platform::OthersMayWrite file,
                                         platform::OthersMayWrite folder) {
  // `this->` is needed because the parameter `file` hides the member function of the same name.
  this->file(kind).writable = file;
  this->file(kind).folder_writable = folder;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::CheckedAt(std::int64_t moment) {
  outcome_.checked_at = moment;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::MaxAge(std::int64_t seconds) {
  outcome_.max_age = seconds;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::References(ReferenceVersions references) {
  outcome_.references = std::move(references);
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Message(std::string line) {
  outcome_.messages.push_back(std::move(line));
  return *this;
}

OutcomeBuilder& OutcomeBuilder::MessagesOmitted(std::size_t count) {
  outcome_.messages_omitted = count;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::PolicyProblem(std::string file, std::size_t line, std::string name,
                                              std::string problem) {
  outcome_.policy_problems.push_back(
      {std::move(file), line, std::move(name), std::move(problem), ProblemKind::kTypeKeyword});
  return *this;
}

OutcomeBuilder& OutcomeBuilder::WritableFolder(InputKind kind, platform::Writers writers) {
  FileOutcome& outcome = file(kind);
  outcome.folder_writable = platform::OthersMayWrite::kYes;
  outcome.writable_parts.push_back({platform::WritablePart::Kind::kFolder, "", std::move(writers)});
  return *this;
}

OutcomeBuilder& OutcomeBuilder::WriteAccessProblem(std::string file, std::string path,
                                                   std::string problem, std::string who,
                                                   std::string mend) {
  outcome_.policy_problems.push_back({std::move(file), 0, std::move(path), std::move(problem),
                                      ProblemKind::kWritableByOthers, std::move(who),
                                      std::move(mend)});
  return *this;
}

OutcomeBuilder& OutcomeBuilder::PolicyProblemsOmitted(std::size_t count) {
  outcome_.policy_problems_omitted = count;
  return *this;
}

OutcomeBuilder& OutcomeBuilder::Unchecked(std::string name) {
  outcome_.unchecked_names.push_back(std::move(name));
  return *this;
}

// Leaves the builder as it was, so it can be built again or extended afterwards. The
// contradictions are looked for first, on the copy, and the derived values are set once the rows
// are in.
CheckOutcome OutcomeBuilder::Build() const {
  CheckOutcome outcome = outcome_;
  for (const FileOutcome& file : outcome.files) {
    const bool read_or_old = file.state == FileState::kRead || file.state == FileState::kTooOld ||
                             file.state == FileState::kEmpty || file.state == FileState::kNotRead ||
                             file.state == FileState::kUnrelated;
    // Equal values are the two wrong cases: a file that was read but has a reason, and one that
    // could not be read but has none.
    if (read_or_old == file.reason.has_value()) {
      throw std::logic_error("a file has a reason exactly when it could not be read: " + file.path);
    }
  }
  const FileOutcome& status = outcome.file(InputKind::kStatus);
  if (status.writable != platform::OthersMayWrite::kUnknown ||
      status.folder_writable != platform::OthersMayWrite::kUnknown) {
    throw std::logic_error("a check asks who may write the policy's files alone");
  }
  if (status.state == FileState::kTooOld && (!outcome.max_age || !status.modified)) {
    throw std::logic_error("a status file is too old only by --max-age and its time");
  }
  // An unneeded file passes in whatever state it is; a needed one passes only as kRead, so a stale
  // or empty status file makes the check inconclusive too.
  outcome.conclusive =
      std::all_of(outcome.files.begin(), outcome.files.end(),
                  [](const FileOutcome& f) { return !f.needed || f.state == FileState::kRead; });
  if (!outcome.conclusive && !rows_.empty()) {
    throw std::logic_error("a check that was not made has no rows");
  }
  if (outcome.conclusive && !outcome.unchecked_names.empty()) {
    throw std::logic_error("a check that was made names its rows in its rows");
  }
  // Each row gets a DateMoments object of its own, copied from the pending one, so later calls on
  // the builder don't reach an outcome already built. A row without moments keeps its pointer
  // unset.
  for (const PendingRow& pending : rows_) {
    RowOutcome row = pending.row;
    if (pending.moments) {
      if (row.type != ValueType::kDt) {
        throw std::logic_error("only a D_T row has moments: " + row.name);
      }
      row.moments = std::make_shared<const DateMoments>(*pending.moments);
    }
    outcome.AddRow(std::move(row));
  }
  // The check's own rule, which its tests fix; a writer renders whatever the outcome says.
  if (outcome.conclusive) {
    // Has to follow the loop, because AddRow() counts the older rows: three of them give status 3,
    // none gives 0.
    outcome.exit_status = outcome.older;
  } else if (outcome.file(InputKind::kDefinitions).state == FileState::kRead &&
             (status.state == FileState::kTooOld || status.state == FileState::kEmpty ||
              status.state == FileState::kUnrelated)) {
    // Reached only with readable definitions. If they are unreadable as well, a stale status file
    // ends in the branch below instead.
    outcome.exit_status = kExitDataError;
  } else {
    outcome.exit_status = kExitInputUnreadable;
  }
  return outcome;
}

FileOutcome& OutcomeBuilder::file(InputKind kind) {
  // Relies on the values of InputKind being the positions in `files`.
  return outcome_.files[static_cast<std::size_t>(kind)];
}

DateMoments& OutcomeBuilder::last_moments() {
  if (rows_.empty()) {
    throw std::logic_error("moments belong to a row: add one first");
  }
  // The first call for a row creates its moments and later ones amend the same object, so
  // Threshold() and Reading() can come in either order.
  std::optional<DateMoments>& moments = rows_.back().moments;
  if (!moments) {
    moments.emplace();
  }
  return *moments;
}

}  // namespace halvecote::test
