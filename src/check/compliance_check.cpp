#include "check/compliance_check.hpp"

#include <algorithm>
#include <ctime>
#include <utility>

#include "base/duration.hpp"
#include "base/exit_status.hpp"
#include "base/local_time.hpp"
#include "check/status_wait.hpp"
#include "input/status_file.hpp"
#include "platform/system.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

// How many readings of a status file may find it changed under them before the check gives up:
// the first reading and up to three more. Readings that only compare the bytes of a quiet dump
// count against the wait's time alone.
constexpr int kStatusReadings = 4;

void MarkChanging(FileOutcome& file) {
  file.state = FileState::kChanging;
  file.reason = "changed while being read";
}

// A writer kept the dump from the check: it may be at work, or keeping it from being checked.
void MarkHeldOpen(FileOutcome& file) {
  file.state = FileState::kHeldOpen;
  file.reason = "held open by a writer";
}

// A FIFO in the dump's place that no writer opened while the check waited.
void MarkWithoutWriter(FileOutcome& file) {
  file.state = FileState::kUnreadable;
  file.reason = "no writer within 2s";
}

// The message that stands for a status file that gave no check, before its name.
std::string_view StatusFailureLabel(FileState state) {
  if (state == FileState::kTooOld) {
    return "Status File Too Old: ";
  }
  if (state == FileState::kTooLarge) {
    return "Status File Too Large: ";
  }
  if (state == FileState::kUnrelated) {
    return "Status File Names No Attribute: ";
  }
  return state == FileState::kEmpty ? "Status File Empty: " : "Error Reading ";
}

// Whether a status line named some row: the reader gives every row it finds a value, an
// empty one included, and an ignored row counts as named.
bool NamesARow(const AttributeTable& table) {
  const auto rows = table.rows();
  return std::any_of(rows.begin(), rows.end(),
                     [](const AttributeRecord& record) { return record.actual.has_value(); });
}

RowState StateOf(const AttributeRecord& record, const Verdict& verdict) {
  if (record.ignored()) {
    return RowState::kIgnored;
  }
  switch (verdict.result) {
    case CheckResult::kOlder:
      return RowState::kOlder;
    case CheckResult::kCompliant:
      return RowState::kCompliant;
    case CheckResult::kNewer:
      return RowState::kNewer;
  }
  // Unreachable: every result has its case above.
  return RowState::kOlder;
}

// The row of a record and its verdict; it takes over the record's texts.
RowOutcome RowOf(AttributeRecord& record, const Verdict& verdict, const TimeZone& zone) {
  RowOutcome row;
  row.state = StateOf(record, verdict);
  row.name = std::move(record.name);
  row.type = record.type;
  row.desired = std::move(record.desired);
  row.actual = std::move(record.actual);
  row.reason = verdict.reason;
  if (!verdict.threshold && !verdict.reading) {
    return row;
  }
  auto moments = std::make_shared<DateMoments>();
  moments->threshold = verdict.threshold;
  moments->reading = verdict.reading;
  // One local reading of each moment serves every writer.
  if (verdict.threshold) {
    if (const std::optional<std::tm> local = ToLocalTime(*verdict.threshold, zone)) {
      moments->threshold_text = FormatRfc3339(*verdict.threshold, *local);
      if (row.state == RowState::kOlder) {
        moments->shown_threshold = FormatThreshold(*local);
      }
    }
  }
  if (verdict.reading) {
    moments->reading_text = FormatRfc3339Local(*verdict.reading, zone);
  }
  row.moments = std::move(moments);
  return row;
}

}  // namespace

Verdict EvaluateRecord(const AttributeRecord& record, std::int64_t now, const TimeZone& zone) {
  if (record.ignored()) {
    return Decided(CheckResult::kCompliant,
                   record.ignore ? Reason::kIgnoreFlag : Reason::kEmptyValue);
  }
  const std::string_view actual = record.actual ? std::string_view(*record.actual) : "";
  Verdict verdict;
  switch (record.type) {
    case ValueType::kInt:
      verdict = CompareInteger(record.desired, actual);
      break;
    case ValueType::kDt:
      verdict = CompareDateWindow(record.desired, actual, now, zone);
      break;
    case ValueType::kStr:
      verdict = CompareText(record.desired, actual);
      break;
    case ValueType::kVer:
      verdict = CompareVersion(record.desired, actual);
      break;
  }
  if (verdict.result != CheckResult::kCompliant) {
    // The INT rule's reason would blame the machine for a slip in the policy.
    if (record.unsupported_type) {
      verdict.reason = Reason::kUnsupportedType;
    } else if (!record.actual) {
      verdict.reason = Reason::kNoStatusLine;
    }
  }
  return verdict;
}

ComplianceCheck::ComplianceCheck(InputFiles files, ReferenceVersions references, TimeZone zone,
                                 MessageLog& messages, FileOpener open,
                                 std::unique_ptr<Clock> clock)
    : paths_(std::move(files)),
      zone_(std::move(zone)),
      messages_(messages),
      open_(std::move(open)),
      clock_(std::move(clock)) {
  policy_.references = std::move(references);
}

ComplianceCheck::ComplianceCheck(const Policy& policy, std::string status_path, TimeZone zone,
                                 MessageLog& messages, FileOpener open,
                                 std::unique_ptr<Clock> clock)
    : paths_{policy.references_file.path, policy.definitions_file.path, std::move(status_path)},
      policy_(policy),
      policy_read_(true),
      zone_(std::move(zone)),
      messages_(messages),
      open_(std::move(open)),
      clock_(std::move(clock)) {}

std::optional<std::size_t> ComplianceCheck::ReadOnce(ByteSource& in, const Stillness& still,
                                                     StatusWait& wait, FileOutcome& file,
                                                     const CheckSettings& settings,
                                                     std::uint64_t& hash) {
  if (still.status) {
    RecordModified(file, *still.status);
    // Only a file's time says when its dump was written: a folder is no dump at all, and
    // a FIFO's or a device's time is the node's, not its data's.
    if (still.status->regular && settings.max_age &&
        settings.now - *file.modified > *settings.max_age) {
      file.state = FileState::kTooOld;
      return std::nullopt;
    }
  }
  // A reading begun again starts from the definitions alone.
  for (AttributeRecord& record : policy_.table.rows()) {
    record.actual.reset();
    record.emptied = false;
  }
  messages_.Hold();
  std::optional<std::size_t> status_lines;
  // A pipe's writer is waited for on the check's clock, within its time.
  PacedSource paced(in, wait);
  PassedLimit passed = PassedLimit::kNone;
  if (still.compare_bytes) {
    HashingSource hashing(paced);
    status_lines = ReadStatusFile(hashing, policy_.table, messages_, settings.limits, &passed);
    hash = hashing.hash();
  } else {
    status_lines = ReadStatusFile(paced, policy_.table, messages_, settings.limits, &passed);
  }
  if (passed != PassedLimit::kNone) {
    // However the file goes on, what was read of it is not used, nor said: a dump that
    // outgrows every real one is no dump. Read again it would only pass the limit again.
    messages_.Rollback();
    file.state = FileState::kTooLarge;
    file.too_large = (passed == PassedLimit::kPiece ? "holds " : "is ") +
                     PassedLimitText(passed, settings.limits, "line");
    return std::nullopt;
  }
  if (!status_lines) {
    messages_.Commit();
    if (paced.gave_up() == ByteSource::Starved::kWriterIdle) {
      MarkHeldOpen(file);
    } else if (paced.gave_up() == ByteSource::Starved::kNoWriter) {
      MarkWithoutWriter(file);
    } else {
      MarkUnreadable(file, in.error());
    }
  }
  return status_lines;
}

void ComplianceCheck::Believed(FileOutcome& file, std::size_t status_lines) {
  messages_.Commit();
  // A dump without a single status line is its writer's failure, not a machine on which
  // every attribute fails; so is one whose lines all name something the policy does not, as
  // a dump in another encoding or another product's file would.
  if (status_lines == 0) {
    file.state = FileState::kEmpty;
  } else if (policy_.table.size() > 0 && !NamesARow(policy_.table)) {
    file.state = FileState::kUnrelated;
  } else {
    file.state = FileState::kRead;
  }
}

ComplianceCheck::Reading ComplianceCheck::ReadStatus(FileOutcome& file,
                                                     const CheckSettings& settings) {
  StatusWait wait(*clock_);
  int changed = 0;  // readings that the file changed under
  // The hash of the reading before, when that one was to be compared byte for byte and the
  // file did not change under it.
  bool have_last_hash = false;
  std::uint64_t last_hash = 0;
  for (int reading = 0;; ++reading) {
    std::unique_ptr<ByteSource> in = open_(file.path);
    // A lease that another process holds on the dump refuses the open until that process
    // lets go, as a writer at work would; its owner may also never let go.
    while (!in->is_open() && in->error() == EWOULDBLOCK) {
      if (!wait.PauseForWriter()) {
        MarkHeldOpen(file);
        return Reading::kDone;
      }
      in = open_(file.path);
    }
    if (!in->is_open()) {
      MarkUnreadable(file, in->error());
      return Reading::kDone;
    }
    const Stillness still = wait.WaitUntilStill(*in, reading > 0);
    if (!still.held) {
      if (still.writer_held) {
        MarkHeldOpen(file);
      } else {
        MarkChanging(file);
      }
      return Reading::kDone;
    }
    std::uint64_t hash = 0;
    const std::optional<std::size_t> status_lines =
        ReadOnce(*in, still, wait, file, settings, hash);
    if (!status_lines) {
      return Reading::kDone;
    }
    if (wait.Unchanged(*in, still)) {
      if (!still.compare_bytes || (have_last_hash && hash == last_hash)) {
        Believed(file, *status_lines);
        return Reading::kDone;
      }
      // Read again: the next reading is believed if it finds the same bytes.
      have_last_hash = true;
      last_hash = hash;
    } else if (++changed == kStatusReadings) {
      break;
    } else {
      have_last_hash = false;
    }
    messages_.Rollback();
  }
  messages_.Rollback();
  MarkChanging(file);
  return Reading::kDone;
}

ComplianceCheck::Reading ComplianceCheck::LookAtStatus(FileOutcome& file,
                                                       const CheckSettings& settings) {
  DumpWatch& watch = *settings.look;
  // Where the look cannot tell yet: set aside for the next look, or on the last one, given
  // up on for what kept it from the dump.
  const auto later = [&] {
    if (!settings.last_look) {
      return Reading::kSetAside;
    }
    if (watch.writer) {
      MarkHeldOpen(file);
    } else {
      MarkChanging(file);
    }
    return Reading::kDone;
  };
  // Paces a pipe's writer alone: a dump that would be waited for is looked at again instead.
  StatusWait wait(*clock_);
  const std::unique_ptr<ByteSource> in = open_(file.path);
  if (!in->is_open() && in->error() == EWOULDBLOCK) {
    wait.Refused(watch);
    return later();
  }
  if (!in->is_open()) {
    MarkUnreadable(file, in->error());
    return Reading::kDone;
  }
  const Stillness still = wait.Look(*in, watch);
  if (still.later) {
    return later();
  }
  std::uint64_t hash = 0;
  const std::optional<std::size_t> status_lines = ReadOnce(*in, still, wait, file, settings, hash);
  if (!status_lines) {
    return Reading::kDone;
  }
  if (wait.Believe(*in, still, hash, watch)) {
    Believed(file, *status_lines);
    return Reading::kDone;
  }
  messages_.Rollback();
  if (watch.changes == kStatusReadings) {
    MarkChanging(file);
    return Reading::kDone;
  }
  return later();
}

CheckOutcome ComplianceCheck::RunCheck(const CheckSettings& settings) {
  if (!policy_read_) {
    LoadPolicyInto(policy_, paths_, messages_, settings.now, open_, PolicyReading::kForCheck,
                   settings.limits, settings.policy_digest);
    policy_read_ = true;
  }
  std::array<FileOutcome, 3> files = {
      policy_.references_file,
      policy_.definitions_file,
      NewFileOutcome(paths_.status, "", true),
  };
  FileOutcome& status = files[static_cast<std::size_t>(InputKind::kStatus)];
  std::vector<std::string> unchecked_names;
  if (policy_.definitions_file.state != FileState::kRead) {
    // Nothing could be compared with what the dump says, which would only add messages of
    // its own (every line an unknown record) before the reason that matters.
    status.state = FileState::kNotRead;
  } else if ((settings.look != nullptr ? LookAtStatus(status, settings)
                                       : ReadStatus(status, settings)) == Reading::kSetAside) {
    CheckOutcome outcome;
    outcome.set_aside = true;
    return outcome;
  }
  if (status.state != FileState::kRead && status.state != FileState::kNotRead) {
    // Checked against no values, every row would fail; checked against the values read
    // before a read broke off, or against a stale dump, the rows would say something untrue
    // about the machine.
    messages_.WriteLine(StatusFailureLabel(status.state), status.message_name);
    for (const AttributeRecord& record : policy_.table.rows()) {
      unchecked_names.push_back(record.name);
    }
    policy_.table.Clear();
  }

  CheckOutcome outcome = Outcome(settings, std::move(files));
  outcome.unchecked_names = std::move(unchecked_names);
  return outcome;
}

CheckOutcome ComplianceCheck::Outcome(const CheckSettings& settings,
                                      std::array<FileOutcome, 3> files) {
  CheckOutcome outcome;
  outcome.checked_at = settings.now;
  outcome.max_age = settings.max_age;
  outcome.files = std::move(files);
  outcome.references = policy_.references;
  outcome.messages = messages_.lines();
  outcome.messages_omitted = messages_.omitted();
  outcome.policy_problems = policy_.problems;
  outcome.policy_problems_omitted = policy_.problems_omitted;
  outcome.conclusive =
      std::all_of(outcome.files.begin(), outcome.files.end(),
                  [](const FileOutcome& f) { return !f.needed || f.state == FileState::kRead; });
  outcome.rows.reserve(static_cast<std::size_t>(policy_.table.size()));
  // Each row is decided once, here; the table has then served its turn, and its texts move
  // into the outcome.
  for (AttributeRecord& record : policy_.table.rows()) {
    const Verdict verdict = EvaluateRecord(record, settings.now, zone_);
    outcome.AddRow(RowOf(record, verdict, zone_));
  }
  const FileState status = outcome.file(InputKind::kStatus).state;
  if (outcome.conclusive) {
    outcome.exit_status = outcome.older;
  } else if (outcome.file(InputKind::kDefinitions).state == FileState::kRead &&
             (status == FileState::kTooOld || status == FileState::kEmpty ||
              status == FileState::kTooLarge || status == FileState::kUnrelated)) {
    outcome.exit_status = kExitDataError;
  } else {
    outcome.exit_status = kExitInputUnreadable;
  }
  return outcome;
}

}  // namespace halvecote
