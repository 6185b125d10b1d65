/*
 * Turns check outcomes, policies and fleet totals into metrics in the Prometheus text format. The
 * functions that return PrometheusSamples write finished lines into one string for each family,
 * indexed by Family, so that results from several sources can be joined with Append without mixing
 * families. WritePrometheusFamilies then puts the header before each family that has samples.
 * WritePrometheusReport runs that whole path for a single check; the fleet's samples come from
 * SamplesOf, PolicySamples and FleetSamples, with labels the caller passes in. No state is kept
 * between calls.
 */
#include "report/prometheus_report.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/exit_status.hpp"
#include "base/unicode.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "platform/write_access.hpp"

namespace halvecote {

namespace {

// A label value as the format reads it: UTF-8, with only these three escaped.
std::string LabelValue(std::string_view text) {
  // Repaired before escaping, so the loop may go byte by byte: in valid UTF-8 the bytes of a
  // longer character are all above 0x7F and never match one of the three.
  const std::string valid = ValidUtf8(text);
  std::string escaped;
  escaped.reserve(valid.size());
  for (const char c : valid) {
    if (c == '\\') {
      escaped.append("\\\\");
    } else if (c == '"') {
      escaped.append("\\\"");
    } else if (c == '\n') {
      escaped.append("\\n");
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The help text goes out unescaped, so it must hold no backslash or line break. Every family is
// declared a gauge, so a counter could not be added through this function.
void WriteFamily(std::string_view name, std::string_view help, TextOutput& out) {
  out.Write("# HELP ");
  out.Write(name);
  out.WriteLine(" ", help);
  out.Write("# TYPE ");
  out.Write(name);
  out.WriteLine(" gauge");
}

// The families, in the order they are written.
enum Family {
  // The values index both kFamilies and PrometheusSamples::families, so a new family needs its
  // text at the same position in kFamilies. kFamilyCount must stay last, as it sizes both.
  kFleetRunTimestamp,
  kFleetMachines,
  kFleetDuplicates,
  kFleetExpected,
  kSuccess,
  kFailure,
  kExitStatus,
  kRows,
  kRowCompliant,
  kRowTime,
  kRowThreshold,
  kTimestamp,
  kStatusModified,
  kPolicyProblems,
  kPolicyWritable,
  kPolicyUnreadable,
  kBuildInfo,
  kFamilyCount,
};

struct FamilyText {
  std::string_view name;
  std::string_view help;
};
// Indexed by Family. An entry too many does not compile, but one too few does, and leaves the last
// family with an empty name.
constexpr FamilyText kFamilies[kFamilyCount] = {
    {"halvecote_fleet_run_timestamp_seconds",
     "The moment of the fleet's run, which judged every dump, in seconds since the epoch."},
    {"halvecote_fleet_machines",
     "Dumps of the fleet's run by the state of their machine: compliant, not_compliant or "
     "unchecked."},
    {"halvecote_fleet_duplicate_machines",
     "Dumps of the fleet's run that named a machine which a dump before them named."},
    {"halvecote_fleet_expected_machines",
     "How many machines the fleet should have, as --expect-machines says."},
    {"halvecote_check_success",
     "1 when the check was made: every file it needs was read and current."},
    {"halvecote_check_failure", "1 with the reason the check was not made; none when it was."},
    {"halvecote_exit_status", "The exit status of the check in text mode."},
    {"halvecote_rows", "Rows of the definition file by result; all 0 when no check was made."},
    {"halvecote_row_compliant", "1 when the row is compliant, 0 when it is older or newer."},
    {"halvecote_row_time_seconds",
     "The time a D_T row's status line gives, in seconds since the epoch."},
    {"halvecote_row_threshold_seconds",
     "The moment a D_T row's time had to reach, in seconds since the epoch."},
    {"halvecote_check_timestamp_seconds", "The moment of the check, in seconds since the epoch."},
    {"halvecote_status_file_modified_seconds",
     "When the status file was last written, in seconds since the epoch."},
    {"halvecote_policy_problems",
     "Problems of the definition and reference version files, as --check-definitions lists "
     "them."},
    {"halvecote_policy_writable_by_others",
     "1 when users other than the administrators can write the definition or reference "
     "version file or their folder, else 0."},
    {"halvecote_policy_file_unreadable",
     "1 when the definition or reference version file could not be read, else 0; a check "
     "goes on without the references."},
    {"halvecote_build_info", "1, with the version of the program that wrote these metrics."},
};

// Why a check was not made, by the file that stopped it. A check reads the definitions before
// the status file, so an unreadable definition file is named even when the status file also
// failed; the rows' order is that precedence. The references stop no check: their file is
// named by kPolicyUnreadable.
struct FailureReason {
  InputKind file;
  FileState state;
  std::string_view reason;
};
// The first row that matches wins: with the definitions unreadable and the status file empty, the
// reason is definitions_unreadable.
constexpr FailureReason kFailureReasons[] = {
    {InputKind::kDefinitions, FileState::kUnreadable, "definitions_unreadable"},
    {InputKind::kStatus, FileState::kUnreadable, "status_unreadable"},
    {InputKind::kStatus, FileState::kChanging, "status_changing"},
    {InputKind::kStatus, FileState::kHeldOpen, "status_held_open"},
    {InputKind::kStatus, FileState::kTooOld, "status_too_old"},
    {InputKind::kStatus, FileState::kEmpty, "status_empty"},
    {InputKind::kStatus, FileState::kTooLarge, "status_too_large"},
    {InputKind::kStatus, FileState::kUnrelated, "status_unrelated"},
};

// Nothing for a check that was made. Only a needed file can stop a check.
std::optional<std::string_view> FailureReasonOf(const CheckOutcome& outcome) {
  if (outcome.conclusive) {
    return std::nullopt;
  }
  for (const FailureReason& failure : kFailureReasons) {
    const FileOutcome& file = outcome.file(failure.file);
    if (file.needed && file.state == failure.state) {
      return failure.reason;
    }
  }
  // A check that was not made for a state without a row above gets no failure sample; its success
  // sample of 0 still shows it.
  return std::nullopt;
}

// `labels` are the label pairs without braces, or empty for none.
void AddSample(std::string& samples, Family family, std::string_view labels, std::int64_t value) {
  // Writes one line, such as halvecote_rows{result="older"} 3. The labels go in as they are, so
  // their values must have been escaped before, as PrometheusLabel does.
  samples.append(kFamilies[family].name);
  if (!labels.empty()) {
    samples.append("{").append(labels).append("}");
  }
  samples.append(" ").append(std::to_string(value)).append("\n");
}

// The policy's two files as a check read them: 1 when others than the administrators may
// change either, 0 when they may change neither; no sample when the system could not tell of
// one, or neither was read. A reference file that was not read is no part of the policy.
void AddPolicyWritable(std::string& samples, std::string_view labels,
                       const FileOutcome& definitions, const FileOutcome& references) {
  // Kept apart from the answer, which starts at kNo: without it, a policy of which neither file
  // was read would be reported as 0, not writable by others.
  bool any_read = false;
  platform::OthersMayWrite answer = platform::OthersMayWrite::kNo;
  for (const FileOutcome* file : {&definitions, &references}) {
    if (file->state == FileState::kRead) {
      any_read = true;
      answer = platform::EitherWritable(answer, file->writable_by_others());
    }
  }
  if (any_read && answer != platform::OthersMayWrite::kUnknown) {
    AddSample(samples, kPolicyWritable, labels, answer == platform::OthersMayWrite::kYes ? 1 : 0);
  }
}

// "<first>,<second>", or whichever of them is not empty.
std::string Joined(std::string_view first, std::string_view second) {
  std::string joined(first);
  if (!first.empty() && !second.empty()) {
    joined += ',';
  }
  joined.append(second);
  return joined;
}

// Whether each of the policy's files could be read. An unreadable reference file leaves the
// check to go on, its VER rows without the versions they name, so no failure shows it.
void AddPolicyUnreadable(std::string& samples, std::string_view labels,
                         const FileOutcome& definitions, const FileOutcome& references) {
  // Writes two samples, one a file, whatever their states. Only kUnreadable gives 1; a file in
  // another state counts as 0.
  for (const auto& [name, file] :
       {std::pair{"definitions", &definitions}, std::pair{"references", &references}}) {
    AddSample(samples, kPolicyUnreadable, Joined(labels, PrometheusLabel("file", name)),
              file->state == FileState::kUnreadable ? 1 : 0);
  }
}

}  // namespace

// Builds the samples of one check, with `labels` put before the labels each family adds itself.
// For a fleet's machine it leaves out the exit status, the time of the check, the ignored and zero
// row counts, and the samples of compliant rows, which keeps the number of series down when there
// are many machines.
PrometheusSamples SamplesOf(const CheckOutcome& outcome, std::string_view labels,
                            SampleScope scope) {
  const bool fleet = scope == SampleScope::kFleetMachine;
  PrometheusSamples samples;
  // Gives each family its string before any is indexed; those that stay empty are skipped by
  // WritePrometheusFamilies.
  samples.families.resize(kFamilyCount);
  std::vector<std::string>& by_family = samples.families;
  AddSample(by_family[kSuccess], kSuccess, labels, outcome.conclusive ? 1 : 0);
  if (const std::optional<std::string_view> reason = FailureReasonOf(outcome)) {
    AddSample(by_family[kFailure], kFailure, Joined(labels, PrometheusLabel("reason", *reason)), 1);
  }
  if (!fleet) {
    AddSample(by_family[kExitStatus], kExitStatus, labels, outcome.exit_status);
  }
  const std::pair<RowState, int> counts[] = {
      {RowState::kOlder, outcome.older},
      {RowState::kNewer, outcome.newer},
      {RowState::kCompliant, outcome.compliant},
      {RowState::kIgnored, outcome.ignored},
  };
  for (const auto& [state, count] : counts) {
    // A fleet's zeros would be most of its rows' series; an absent count reads as 0 in
    // Prometheus as well.
    if (fleet && (count == 0 || state == RowState::kIgnored)) {
      continue;
    }
    // Put together without LabelValue, so the names RowStateName returns must need no escaping.
    std::string result = "result=\"";
    result.append(RowStateName(state)).append("\"");
    AddSample(by_family[kRows], kRows, Joined(labels, result), count);
  }
  // Keyed by the label value, not the name: two names may repair to the same one.
  std::map<std::string, int, std::less<>> seen;
  for (const RowOutcome& row : outcome.rows) {
    if (row.state == RowState::kIgnored) {
      continue;
    }
    // Counted for every row, so that a row's occurrence is the same whichever rows are shown.
    std::string value = LabelValue(row.name);
    // Three rows with the same label value get no occurrence label, then occurrence="2" and
    // occurrence="3". Without it they would share one set of labels, and Prometheus does not take
    // the same series twice in one exposition.
    const int occurrence = ++seen[value];
    // Must stay after the count: if the first of two rows of one name is compliant and the second
    // older, a fleet shows the second with occurrence="2", just as a single check does.
    if (fleet && row.state == RowState::kCompliant) {
      continue;
    }
    std::string name_labels = "name=\"";
    name_labels.append(value).append("\"");
    if (occurrence > 1) {
      name_labels.append(",occurrence=\"").append(std::to_string(occurrence)).append("\"");
    }
    name_labels = Joined(labels, name_labels);
    // Only the compliance family carries the type. The time and threshold families hold nothing
    // but kDt rows, so there it would tell nothing apart.
    std::string typed = name_labels;
    typed.append(",type=\"").append(ValueTypeKeyword(row.type)).append("\"");
    AddSample(by_family[kRowCompliant], kRowCompliant, typed,
              row.state == RowState::kCompliant ? 1 : 0);
    if (row.type == ValueType::kDt) {
      // A row without a reading or a threshold gets no sample of that family, since a 0 would read
      // as the start of the epoch.
      if (const std::optional<std::int64_t> reading = row.reading()) {
        AddSample(by_family[kRowTime], kRowTime, name_labels, *reading);
      }
      if (const std::optional<std::int64_t> threshold = row.threshold()) {
        AddSample(by_family[kRowThreshold], kRowThreshold, name_labels, *threshold);
      }
    }
  }
  // A fleet has one moment for all its machines, which FleetSamples writes as the run's timestamp.
  if (!fleet) {
    AddSample(by_family[kTimestamp], kTimestamp, labels, outcome.checked_at);
  }
  if (const std::optional<std::int64_t>& modified = outcome.file(InputKind::kStatus).modified) {
    AddSample(by_family[kStatusModified], kStatusModified, labels, *modified);
  }
  return samples;
}

// The value is a constant 1; the information is in the version label, which comes after the
// caller's labels.
PrometheusSamples BuildInfoSamples(std::string_view labels) {
  PrometheusSamples samples;
  samples.families.resize(kFamilyCount);
  AddSample(samples.families[kBuildInfo], kBuildInfo,
            Joined(labels, PrometheusLabel("version", kVersion)), 1);
  return samples;
}

// Fills from a policy the same three families that WritePrometheusReport fills from a check's
// outcome, so a change to how one counts or labels them belongs in both.
PrometheusSamples PolicySamples(const Policy& policy, std::string_view labels) {
  PrometheusSamples samples;
  samples.families.resize(kFamilyCount);
  // The omitted problems are added, so the metric gives the full number and not just how many were
  // kept.
  AddSample(samples.families[kPolicyProblems], kPolicyProblems, labels,
            static_cast<std::int64_t>(policy.problems.size() + policy.problems_omitted));
  AddPolicyWritable(samples.families[kPolicyWritable], labels, policy.definitions_file,
                    policy.references_file);
  AddPolicyUnreadable(samples.families[kPolicyUnreadable], labels, policy.definitions_file,
                      policy.references_file);
  return samples;
}

// Samples of the fleet as a whole. The three states are written even when their count is 0, unlike
// the row counts of a fleet's machine, so each state's series is there in every run.
PrometheusSamples FleetSamples(const FleetTotals& totals, std::int64_t run_at,
                               std::string_view labels) {
  PrometheusSamples samples;
  samples.families.resize(kFamilyCount);
  std::vector<std::string>& by_family = samples.families;
  AddSample(by_family[kFleetRunTimestamp], kFleetRunTimestamp, labels, run_at);
  const std::pair<std::string_view, std::size_t> states[] = {
      {"compliant", totals.compliant},
      {"not_compliant", totals.noncompliant},
      {"unchecked", totals.unchecked},
  };
  for (const auto& [state, count] : states) {
    AddSample(by_family[kFleetMachines], kFleetMachines,
              Joined(labels, PrometheusLabel("state", state)), static_cast<std::int64_t>(count));
  }
  AddSample(by_family[kFleetDuplicates], kFleetDuplicates, labels,
            static_cast<std::int64_t>(totals.duplicates));
  // No sample when no number was expected; a 0 would say that a fleet of no machines was.
  if (totals.expected_machines) {
    AddSample(by_family[kFleetExpected], kFleetExpected, labels,
              static_cast<std::int64_t>(*totals.expected_machines));
  }
  return samples;
}

// Adds the lines of `more` after those already held, family by family, because the text format
// wants all lines of one metric together. The resize lets a default-constructed object receive
// samples, and an empty `more` adds nothing. `more` must not hold more than kFamilyCount families,
// or the index runs past the end.
void PrometheusSamples::Append(const PrometheusSamples& more) {
  families.resize(kFamilyCount);
  for (std::size_t family = 0; family < more.families.size(); ++family) {
    families[family].append(more.families[family]);
  }
}

// The bound for the index of WritePrometheusFamilyHeader, for a caller that writes the families
// one at a time.
std::size_t PrometheusFamilyCount() { return kFamilyCount; }

// `index` is a Family value and is not checked, so it must be below PrometheusFamilyCount.
void WritePrometheusFamilyHeader(std::size_t index, TextOutput& out) {
  WriteFamily(kFamilies[index].name, kFamilies[index].help, out);
}

void WritePrometheusFamilies(const PrometheusSamples& samples, TextOutput& out) {
  for (std::size_t family = 0; family < samples.families.size(); ++family) {
    // No header without samples: an empty string means that nothing was added to the family.
    if (samples.families[family].empty()) {
      continue;
    }
    WritePrometheusFamilyHeader(family, out);
    // Written without a further line break, as AddSample ends each line with one.
    out.Write(samples.families[family]);
  }
}

// A single check names no machine, so the labels are empty throughout and a sample with no labels
// of its own is written without braces. SamplesOf has sized the families, which lets the policy's
// samples be added by index here.
void WritePrometheusReport(const CheckOutcome& outcome, TextOutput& out) {
  PrometheusSamples samples = SamplesOf(outcome, {}, SampleScope::kSingleCheck);
  AddSample(
      samples.families[kPolicyProblems], kPolicyProblems, {},
      static_cast<std::int64_t>(outcome.policy_problems.size() + outcome.policy_problems_omitted));
  AddPolicyWritable(samples.families[kPolicyWritable], {}, outcome.file(InputKind::kDefinitions),
                    outcome.file(InputKind::kReferences));
  AddPolicyUnreadable(samples.families[kPolicyUnreadable], {},
                      outcome.file(InputKind::kDefinitions), outcome.file(InputKind::kReferences));
  samples.Append(BuildInfoSamples());
  WritePrometheusFamilies(samples, out);
}

// Returns one pair without braces, ready for Joined or AddSample: file and definitions give
// file="definitions". Only the value is repaired and escaped, so the name must already be a valid
// label name.
std::string PrometheusLabel(std::string_view name, std::string_view value) {
  std::string label(name);
  label.append("=\"").append(LabelValue(value)).append("\"");
  return label;
}

}  // namespace halvecote
