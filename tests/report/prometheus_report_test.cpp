/*
 * Pins the Prometheus text written for a single check and for a fleet of machines. Outcomes come
 * from OutcomeBuilder, are rendered to a string, and are compared as whole text, as single lines
 * or as the list of samples. A single check goes through WritePrometheusReport; a fleet's samples
 * are gathered as PrometheusSamples and written by WritePrometheusFamilies, or go through the
 * output form in its order of begin, render, write and finish. Nearly every rendered text also
 * passes EXPECT_VALID_METRICS, which looks for repeated series and then asks promtool. That macro
 * can leave the test function, so it stands after the other expectations on the same text.
 */
#include "report/prometheus_report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "halvecote_config.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "report/outcome_builder.hpp"
#include "report/output_form.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::OutcomeBuilder;

// Gives the complete exposition of a single check, build info included; WrittenFamilies() below
// writes only the samples it is handed.
std::string Render(const CheckOutcome& outcome) {
  return test::Written([&](TextOutput& out) { WritePrometheusReport(outcome, out); });
}

// The samples of `metrics` whose series (name and labels) an earlier sample already had.
// promtool lets them pass, but a collector drops every such sample after the first.
std::vector<std::string> RepeatedSeries(const std::string& metrics) {
  std::vector<std::string> repeated;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start < metrics.size()) {
    // A last line without a line feed ends at the end of the text; `start` then passes the size
    // and the loop stops.
    std::size_t end = metrics.find('\n', start);
    end = end == std::string::npos ? metrics.size() : end;
    const std::string line = metrics.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    // Samples carry no timestamp, so the value follows the last space.
    if (!seen.insert(line.substr(0, line.rfind(' '))).second) {
      repeated.push_back(line);
    }
  }
  return repeated;
}

// Fails when `metrics` has a series twice, or when promtool finds fault with it; skips the
// rest of the test without promtool.
#define EXPECT_VALID_METRICS(metrics)                                                   \
  do {                                                                                  \
    EXPECT_EQ(RepeatedSeries(metrics), std::vector<std::string>{}) << (metrics);        \
    const std::optional<test::ProgramResult> checked = test::Promtool(metrics);         \
    if (!checked) {                                                                     \
      GTEST_SKIP() << "promtool is not installed";                                      \
    }                                                                                   \
    EXPECT_EQ(checked->status, 0) << checked->out << checked->err << "\n" << (metrics); \
    EXPECT_EQ(checked->out + checked->err, "") << (metrics);                            \
  } while (false)

// The whole exposition of a check with a row of every kind, line for line.
TEST(PrometheusReport, WritesEveryMetricOfAMadeCheck) {
  // Seven rows: Engine, Scan and Update are older, Sig is newer, Mode and Boot are compliant and
  // Limit is ignored. The builder parses none of the texts, so the moments are given by hand: "-7"
  // means seven days before the check, 1797152703 - 7 * 86400 = 1796547903. Both policy files are
  // said not to be writable by others, because an unknown answer would leave that metric out.
  const CheckOutcome outcome =
      OutcomeBuilder()
          .Row("Engine", ValueType::kVer, "2.0", "1.9", RowState::kOlder, Reason::kLowerVersion)
          .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
          .Row("Sig", ValueType::kVer, "1.0", "1.1", RowState::kNewer, Reason::kHigherVersion)
          .Row("Limit", ValueType::kInt, "5", "9", RowState::kIgnored, Reason::kIgnoreFlag)
          .Row("Scan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM", RowState::kOlder,
               Reason::kBeforeThreshold)
          .Threshold(1796547903)
          .Reading(1577840400)
          .Row("Boot", ValueType::kDt, "-7", "12/11/2026 6:40:00 AM", RowState::kCompliant)
          .Threshold(1796547903)
          .Reading(1797000000)
          // No status line: no time read, and a threshold all the same.
          .Row("Update", ValueType::kDt, "-7", std::nullopt, RowState::kOlder,
               Reason::kNoStatusLine)
          .Threshold(1796547903)
          .Modified(InputKind::kStatus, 1797150000)
          .Writable(InputKind::kDefinitions, platform::OthersMayWrite::kNo,
                    platform::OthersMayWrite::kNo)
          .Writable(InputKind::kReferences, platform::OthersMayWrite::kNo,
                    platform::OthersMayWrite::kNo)
          .Build();
  // Comparing the whole text fixes the order of the metrics and the wording of each HELP line, so
  // a change to either has to be made here as well. The exit status 3 is the number of older rows.
  // Limit, being ignored, appears only in the row counts, and Update has a threshold but no time.
  // The version is taken from kVersion, so a new version doesn't fail the test.
  EXPECT_EQ(Render(outcome),
            "# HELP halvecote_check_success 1 when the check was made: every file it needs was "
            "read and current.\n"
            "# TYPE halvecote_check_success gauge\n"
            "halvecote_check_success 1\n"
            "# HELP halvecote_exit_status The exit status of the check in text mode.\n"
            "# TYPE halvecote_exit_status gauge\n"
            "halvecote_exit_status 3\n"
            "# HELP halvecote_rows Rows of the definition file by result; all 0 when no check "
            "was made.\n"
            "# TYPE halvecote_rows gauge\n"
            "halvecote_rows{result=\"older\"} 3\n"
            "halvecote_rows{result=\"newer\"} 1\n"
            "halvecote_rows{result=\"compliant\"} 2\n"
            "halvecote_rows{result=\"ignored\"} 1\n"
            "# HELP halvecote_row_compliant 1 when the row is compliant, 0 when it is older or "
            "newer.\n"
            "# TYPE halvecote_row_compliant gauge\n"
            "halvecote_row_compliant{name=\"Engine\",type=\"VER\"} 0\n"
            "halvecote_row_compliant{name=\"Mode\",type=\"STR\"} 1\n"
            "halvecote_row_compliant{name=\"Sig\",type=\"VER\"} 0\n"
            "halvecote_row_compliant{name=\"Scan\",type=\"D_T\"} 0\n"
            "halvecote_row_compliant{name=\"Boot\",type=\"D_T\"} 1\n"
            "halvecote_row_compliant{name=\"Update\",type=\"D_T\"} 0\n"
            "# HELP halvecote_row_time_seconds The time a D_T row's status line gives, in "
            "seconds since the epoch.\n"
            "# TYPE halvecote_row_time_seconds gauge\n"
            "halvecote_row_time_seconds{name=\"Scan\"} 1577840400\n"
            "halvecote_row_time_seconds{name=\"Boot\"} 1797000000\n"
            "# HELP halvecote_row_threshold_seconds The moment a D_T row's time had to reach, in "
            "seconds since the epoch.\n"
            "# TYPE halvecote_row_threshold_seconds gauge\n"
            "halvecote_row_threshold_seconds{name=\"Scan\"} 1796547903\n"
            "halvecote_row_threshold_seconds{name=\"Boot\"} 1796547903\n"
            "halvecote_row_threshold_seconds{name=\"Update\"} 1796547903\n"
            "# HELP halvecote_check_timestamp_seconds The moment of the check, in seconds since "
            "the epoch.\n"
            "# TYPE halvecote_check_timestamp_seconds gauge\n"
            "halvecote_check_timestamp_seconds 1797152703\n"
            "# HELP halvecote_status_file_modified_seconds When the status file was last "
            "written, in seconds since the epoch.\n"
            "# TYPE halvecote_status_file_modified_seconds gauge\n"
            "halvecote_status_file_modified_seconds 1797150000\n"
            "# HELP halvecote_policy_problems Problems of the definition and reference version "
            "files, as --check-definitions lists them.\n"
            "# TYPE halvecote_policy_problems gauge\n"
            "halvecote_policy_problems 0\n"
            "# HELP halvecote_policy_writable_by_others 1 when users other than the "
            "administrators can write the definition or reference version file or their "
            "folder, else 0.\n"
            "# TYPE halvecote_policy_writable_by_others gauge\n"
            "halvecote_policy_writable_by_others 0\n"
            "# HELP halvecote_policy_file_unreadable 1 when the definition or reference version "
            "file could not be read, else 0; a check goes on without the references.\n"
            "# TYPE halvecote_policy_file_unreadable gauge\n"
            "halvecote_policy_file_unreadable{file=\"definitions\"} 0\n"
            "halvecote_policy_file_unreadable{file=\"references\"} 0\n"
            "# HELP halvecote_build_info 1, with the version of the program that wrote these "
            "metrics.\n"
            "# TYPE halvecote_build_info gauge\n"
            "halvecote_build_info{version=\"" +
                std::string(kVersion) + "\"} 1\n");
}

// Checks that were not made, and made ones with little to say: the metrics that have no
// sample are left out whole, the others stay.
TEST(PrometheusReport, LeavesOutMetricsWithoutSamples) {
  // The builder supplies the reason for an unreadable file; without one Build() would throw.
  const CheckOutcome unreadable =
      OutcomeBuilder().File(InputKind::kDefinitions, FileState::kUnreadable).Build();
  // Both the modification time and the allowance are required here, since Build() refuses a status
  // file that is too old without them. The definitions were read, so the exit status is 65 and not
  // 66.
  const CheckOutcome too_old = OutcomeBuilder()
                                   .File(InputKind::kStatus, FileState::kTooOld)
                                   .Modified(InputKind::kStatus, 1700000000)
                                   .MaxAge(86400)
                                   .Build();
  const CheckOutcome status_unreadable =
      OutcomeBuilder().File(InputKind::kStatus, FileState::kUnreadable).Build();
  // A changing file counts as one that could not be read, so it gives 66, unlike the stale, empty
  // and unrelated ones, which give 65.
  const CheckOutcome status_changing =
      OutcomeBuilder().File(InputKind::kStatus, FileState::kChanging).Build();
  const CheckOutcome status_held_open =
      OutcomeBuilder().File(InputKind::kStatus, FileState::kHeldOpen).Build();
  // An empty status file was read, so it has no reason, and its modification time can still be
  // reported.
  const CheckOutcome status_empty = OutcomeBuilder()
                                        .File(InputKind::kStatus, FileState::kEmpty)
                                        .Modified(InputKind::kStatus, 1700000000)
                                        .Build();
  const CheckOutcome status_unrelated =
      OutcomeBuilder().File(InputKind::kStatus, FileState::kUnrelated).Build();
  // Both needed files fail, yet only one failure reason may be written; the case below expects
  // that of the definitions.
  const CheckOutcome both_unreadable = OutcomeBuilder()
                                           .File(InputKind::kDefinitions, FileState::kUnreadable)
                                           .File(InputKind::kStatus, FileState::kUnreadable)
                                           .Build();
  // The definitions decide the exit status too: the same stale status file gives 65 with readable
  // definitions and 66 here.
  const CheckOutcome definitions_unreadable_status_too_old =
      OutcomeBuilder()
          .File(InputKind::kDefinitions, FileState::kUnreadable)
          .File(InputKind::kStatus, FileState::kTooOld)
          .Modified(InputKind::kStatus, 1700000000)
          .MaxAge(86400)
          .Build();
  // A check goes on without the references, so their file stops nothing.
  const CheckOutcome references_unreadable =
      OutcomeBuilder()
          .File(InputKind::kReferences, FileState::kUnreadable)
          .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
          .Build();
  // The check was made and no row is older, so the status is 0, and with only ignored rows there
  // is no sample for a single row.
  const CheckOutcome all_ignored =
      OutcomeBuilder()
          .Row("Limit", ValueType::kInt, "5", "9", RowState::kIgnored, Reason::kIgnoreFlag)
          .Row("Boot", ValueType::kDt, "-7", "", RowState::kIgnored, Reason::kEmptyValue)
          .Build();
  // Neither Threshold() nor Reading() is called, so the row has no moments: it still counts as
  // older, but has nothing to show as a time or a threshold.
  const CheckOutcome date_rows_without_moments =
      OutcomeBuilder()
          .Row("Scan", ValueType::kDt, "week", "12/8/2026 11:02:44 PM", RowState::kOlder,
               Reason::kNoThreshold)
          .Build();
  // The two lists are matched differently: an entry of `present` has to be a complete line, while
  // an entry of `absent` may not occur even as part of one, HELP and TYPE lines included.
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::vector<std::string> present;  // lines that must be there
    std::vector<std::string> absent;   // texts that must not
  };
  // The absent texts are cut to hit certain metrics only. "halvecote_row_" covers the metrics of
  // single rows but not halvecote_rows, which has an "s" in place of the underscore.
  // `_unreadable"}` covers a failure reason that ends a label set, but not
  // halvecote_policy_file_unreadable, whose name is followed by an opening brace.
  const Case cases[] = {
      {"a needed file unreadable",
       unreadable,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"definitions_unreadable\"} 1",
        "halvecote_rows{result=\"older\"} 0", "halvecote_check_timestamp_seconds 1797152703",
        "halvecote_policy_file_unreadable{file=\"definitions\"} 1",
        "halvecote_policy_file_unreadable{file=\"references\"} 0"},
       {"halvecote_row_", "halvecote_status_file_modified_seconds", "reason=\"status_"}},
      {"a status file too old",
       too_old,
       {"halvecote_check_success 0", "halvecote_exit_status 65",
        "halvecote_check_failure{reason=\"status_too_old\"} 1",
        "halvecote_status_file_modified_seconds 1700000000"},
       {"halvecote_row_", "_unreadable\"}"}},
      {"a status file unreadable",
       status_unreadable,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"status_unreadable\"} 1"},
       {"halvecote_row_", "reason=\"definitions_"}},
      {"a status file changing",
       status_changing,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"status_changing\"} 1"},
       {"halvecote_row_", "_unreadable\"}"}},
      {"a status file held open by a writer",
       status_held_open,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"status_held_open\"} 1"},
       {"halvecote_row_", "_unreadable\"}", "status_changing"}},
      {"a status file without a status line",
       status_empty,
       {"halvecote_check_success 0", "halvecote_exit_status 65",
        "halvecote_check_failure{reason=\"status_empty\"} 1",
        "halvecote_status_file_modified_seconds 1700000000"},
       {"halvecote_row_", "_unreadable\"}"}},
      {"a status file whose lines name no row",
       status_unrelated,
       {"halvecote_check_success 0", "halvecote_exit_status 65",
        "halvecote_check_failure{reason=\"status_unrelated\"} 1"},
       {"halvecote_row_", "_unreadable\"}", "status_empty"}},
      {"the definitions name the failure before an unreadable status file",
       both_unreadable,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"definitions_unreadable\"} 1"},
       {"reason=\"status_"}},
      {"the definitions name the failure before a status file too old",
       definitions_unreadable_status_too_old,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_check_failure{reason=\"definitions_unreadable\"} 1"},
       {"reason=\"status_"}},
      {"a references file unreadable",
       references_unreadable,
       {"halvecote_check_success 1", "halvecote_rows{result=\"compliant\"} 1",
        "halvecote_policy_file_unreadable{file=\"definitions\"} 0",
        "halvecote_policy_file_unreadable{file=\"references\"} 1"},
       {"halvecote_check_failure"}},
      {"every row ignored",
       all_ignored,
       {"halvecote_check_success 1", "halvecote_exit_status 0",
        "halvecote_rows{result=\"ignored\"} 2"},
       {"halvecote_row_", "halvecote_status_file_modified_seconds", "halvecote_check_failure"}},
      {"a date row without a time or a threshold",
       date_rows_without_moments,
       {"halvecote_row_compliant{name=\"Scan\",type=\"D_T\"} 0"},
       {"halvecote_row_time_seconds", "halvecote_row_threshold_seconds",
        "halvecote_check_failure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics = Render(c.outcome);
    for (const std::string& line : c.present) {
      // The line feeds on both sides make this a match of the whole line, so an expected status 6
      // would not be found in 66. A sample has a line feed before it even in the first metric,
      // since the HELP and TYPE lines come first.
      EXPECT_NE(metrics.find("\n" + line + "\n"), std::string::npos) << line << "\n" << metrics;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(metrics.find(text), std::string::npos) << text << "\n" << metrics;
    }
    const std::string build_info =
        "\nhalvecote_build_info{version=\"" + std::string(kVersion) + "\"} 1\n";
    EXPECT_NE(metrics.find(build_info), std::string::npos) << metrics;
    // The first and the last occurrence are at the same place only when there is exactly one.
    EXPECT_EQ(metrics.find(build_info), metrics.rfind(build_info)) << metrics;
    // Comes last in the pass, because without promtool it leaves the test and the expectations
    // above would not run for this case.
    EXPECT_VALID_METRICS(metrics);
  }
}

// Whether others may change the policy, once an exposition: 1 when they may write either file
// that was read or its folder, 0 when the system said no of every one, and no sample when it
// could not tell or nothing was read. A single check says it from its outcome; a fleet from
// the policy it read once, which every dump's outcome copies.
TEST(PrometheusReport, SaysOnceWhetherOthersMayWriteThePolicy) {
  using platform::OthersMayWrite;
  constexpr OthersMayWrite kNo = OthersMayWrite::kNo;
  constexpr OthersMayWrite kYes = OthersMayWrite::kYes;
  constexpr OthersMayWrite kUnknown = OthersMayWrite::kUnknown;
  struct Access {
    FileState state;
    OthersMayWrite file;
    OthersMayWrite folder;
  };
  struct Case {
    const char* label;
    Access definitions;
    Access references;
    // Without a value the whole metric has to be missing, its HELP and TYPE lines included.
    std::optional<int> sample;
  };
  // The cases fix an order of precedence among the files that were read: one kYes gives 1 whatever
  // the rest say, otherwise one kUnknown removes the sample, and only kNo throughout gives 0. A
  // file that was not read is left out before that, which is why the unreadable reference file
  // marked kYes still gives 0.
  const Case cases[] = {
      {"nobody else", {FileState::kRead, kNo, kNo}, {FileState::kRead, kNo, kNo}, 0},
      {"the definition file", {FileState::kRead, kYes, kNo}, {FileState::kRead, kNo, kNo}, 1},
      {"the reference file", {FileState::kRead, kNo, kNo}, {FileState::kRead, kYes, kNo}, 1},
      {"their folder", {FileState::kRead, kNo, kYes}, {FileState::kRead, kNo, kYes}, 1},
      {"one that may be written outweighs one unknown",
       {FileState::kRead, kUnknown, kUnknown},
       {FileState::kRead, kYes, kNo},
       1},
      {"one unknown",
       {FileState::kRead, kNo, kNo},
       {FileState::kRead, kNo, kUnknown},
       std::nullopt},
      {"a reference file not read is no part of the policy",
       {FileState::kRead, kNo, kNo},
       {FileState::kUnreadable, kYes, kUnknown},
       0},
      {"nothing read",
       {FileState::kUnreadable, kNo, kNo},
       {FileState::kUnreadable, kNo, kNo},
       std::nullopt},
  };
  const std::string family = "halvecote_policy_writable_by_others";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same access is entered twice, in a builder for the single check and in a policy for the
    // fleet, so that both ways to the metric are held to one expectation.
    OutcomeBuilder builder;
    Policy policy;
    // The builder starts with its files read, so the policy is brought to the same state before a
    // case changes it.
    policy.definitions_file.state = FileState::kRead;
    policy.references_file.state = FileState::kRead;
    // The tuple holds a pointer to the policy's file, so the assignments below change `policy`
    // itself and not a copy.
    for (const auto& [kind, access, file] :
         {std::tuple{InputKind::kDefinitions, c.definitions, &policy.definitions_file},
          std::tuple{InputKind::kReferences, c.references, &policy.references_file}}) {
      builder.Writable(kind, access.file, access.folder);
      // File() is called only for a file that was not read; it also fills in the reason that
      // Build() asks for.
      if (access.state != FileState::kRead) {
        builder.File(kind, access.state);
        file->state = access.state;
      }
      file->writable = access.file;
      file->folder_writable = access.folder;
    }
    const std::string expected =
        c.sample ? "\n" + family + " " + std::to_string(*c.sample) + "\n" : "\n" + family + " ";
    const std::string single = Render(builder.Build());
    // PolicySamples() works from the policy alone: no outcome of a machine is involved.
    const std::string fleet = test::Written(
        [&](TextOutput& out) { WritePrometheusFamilies(PolicySamples(policy), out); });
    for (const std::string& metrics : {single, fleet}) {
      if (c.sample) {
        EXPECT_NE(metrics.find(expected), std::string::npos) << metrics;
        // Searching backwards without the value also finds a sample with another value, so the two
        // positions agree only when this sample is the only one. HELP and TYPE lines don't match,
        // as they begin with "#".
        EXPECT_EQ(metrics.find(expected), metrics.rfind("\n" + family + " ")) << metrics;
      } else {
        // Searches for the bare name, so a HELP or TYPE line left behind without a sample fails as
        // well.
        EXPECT_EQ(metrics.find(family), std::string::npos) << metrics;
      }
      EXPECT_VALID_METRICS(metrics);
    }
  }
}

// The sample lines of `metrics`, without the HELP and TYPE lines.
std::vector<std::string> SampleLines(const std::string& metrics) {
  // Keeps the samples in the order they were written, so a caller can compare the result with a
  // complete list.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < metrics.size()) {
    const std::size_t end = metrics.find('\n', start);
    // Without a closing line feed `end` is npos and the count is larger than what remains;
    // substr() then takes the rest of the text.
    std::string line = metrics.substr(start, end - start);
    start = end == std::string::npos ? metrics.size() : end + 1;
    if (!line.empty() && !line.starts_with('#')) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// Adds nothing to the samples given, which lets the fleet tests see what a single part
// contributes.
std::string WrittenFamilies(const PrometheusSamples& samples) {
  return test::Written([&](TextOutput& out) { WritePrometheusFamilies(samples, out); });
}

// A fleet's exposition: the samples of each machine with its label, joined, and the build info
// added once by the writer; a check's own samples never hold it.
TEST(PrometheusReport, FleetGivesFailuresAMachineAndBuildInfoOnce) {
  // Three machines stand for a check that was made, a stale dump and an unreadable one. Each is
  // first written alone and then joined to the fleet, so the test sees both what a machine brings
  // and what the joined text holds only once.
  struct Case {
    const char* machine;
    CheckOutcome outcome;
    std::string failure;  // the machine's failure sample, or "" for none
  };
  const Case cases[] = {
      {"WS-0001",
       OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant).Build(), ""},
      {"old",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, 1700000000)
           .MaxAge(86400)
           .Build(),
       "halvecote_check_failure{machine=\"old\",reason=\"status_too_old\"} 1"},
      {"gone", OutcomeBuilder().File(InputKind::kStatus, FileState::kUnreadable).Build(),
       "halvecote_check_failure{machine=\"gone\",reason=\"status_unreadable\"} 1"},
  };
  // The build info goes in once, before the loop; the machines' samples are appended to it.
  PrometheusSamples fleet = BuildInfoSamples();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    const PrometheusSamples samples =
        SamplesOf(c.outcome, PrometheusLabel("machine", c.machine), SampleScope::kFleetMachine);
    const std::string one = WrittenFamilies(samples);
    EXPECT_EQ(one.find("halvecote_build_info"), std::string::npos) << one;
    // Compares positions. Without a failure both sides are npos. With one, the right side finds
    // the line feed before the expected line and adds 1 to reach its first character, so the first
    // failure sample has to be the expected one, as a complete line.
    EXPECT_EQ(one.find("halvecote_check_failure{machine"),
              c.failure.empty() ? std::string::npos : one.find("\n" + c.failure + "\n") + 1)
        << one;
    fleet.Append(samples);
  }
  const std::string metrics = WrittenFamilies(fleet);
  const std::string build_info =
      "halvecote_build_info{version=\"" + std::string(kVersion) + "\"} 1\n";
  // The first expectation wants the full line with its version, the second that no other build
  // info sample exists, whatever its labels.
  EXPECT_NE(metrics.find("\n" + build_info), std::string::npos) << metrics;
  EXPECT_EQ(metrics.find("halvecote_build_info{"), metrics.rfind("halvecote_build_info{"))
      << metrics;
  // Two machines have a failure, but their samples have to share one HELP line: appending joins
  // samples of the same metric instead of repeating its header.
  EXPECT_EQ(metrics.find("# HELP halvecote_check_failure "),
            metrics.rfind("# HELP halvecote_check_failure "))
      << metrics;
  EXPECT_VALID_METRICS(metrics);
}

// A machine of a fleet has what is its own and nothing that the run says once: no exit
// status, no check timestamp, no count that is 0 and no ignored rows, which the policy decides
// alike for every machine. A machine whose rows are all compliant has three series.
TEST(PrometheusReport, FleetMachineHasOnlyItsOwnSeries) {
  // Each case lists the complete set of samples, so one sample too many fails just like a missing
  // one.
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::vector<std::string> samples;  // all of them, in order
  };
  // In the first case Boot has both moments, yet no time or threshold is expected because the row
  // is compliant, and the ignored Limit is not counted. In the second, Engine and Scan make two
  // older rows and Sig one newer; Mode appears only in the count of compliant rows. Only Scan, the
  // failing date row, shows its time and threshold. The last two cases have no rows, so no counts
  // are expected, and the unreadable definitions come without a modification time because none was
  // set.
  const Case cases[] = {
      {"every row compliant",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Row("Boot", ValueType::kDt, "-7", "12/11/2026 6:40:00 AM", RowState::kCompliant)
           .Threshold(1796547903)
           .Reading(1797000000)
           .Row("Limit", ValueType::kInt, "5", "9", RowState::kIgnored, Reason::kIgnoreFlag)
           .Modified(InputKind::kStatus, 1797150000)
           .Build(),
       {"halvecote_check_success{machine=\"m\"} 1",
        "halvecote_rows{machine=\"m\",result=\"compliant\"} 2",
        "halvecote_status_file_modified_seconds{machine=\"m\"} 1797150000"}},
      {"older and newer rows",
       OutcomeBuilder()
           .Row("Engine", ValueType::kVer, "2.0", "1.9", RowState::kOlder, Reason::kLowerVersion)
           .Row("Sig", ValueType::kVer, "1.0", "1.1", RowState::kNewer, Reason::kHigherVersion)
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Row("Scan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(1796547903)
           .Reading(1577840400)
           .Row("Limit", ValueType::kInt, "5", "9", RowState::kIgnored, Reason::kIgnoreFlag)
           .Modified(InputKind::kStatus, 1797150000)
           .Build(),
       {"halvecote_check_success{machine=\"m\"} 1",
        "halvecote_rows{machine=\"m\",result=\"older\"} 2",
        "halvecote_rows{machine=\"m\",result=\"newer\"} 1",
        "halvecote_rows{machine=\"m\",result=\"compliant\"} 1",
        "halvecote_row_compliant{machine=\"m\",name=\"Engine\",type=\"VER\"} 0",
        "halvecote_row_compliant{machine=\"m\",name=\"Sig\",type=\"VER\"} 0",
        "halvecote_row_compliant{machine=\"m\",name=\"Scan\",type=\"D_T\"} 0",
        "halvecote_row_time_seconds{machine=\"m\",name=\"Scan\"} 1577840400",
        "halvecote_row_threshold_seconds{machine=\"m\",name=\"Scan\"} 1796547903",
        "halvecote_status_file_modified_seconds{machine=\"m\"} 1797150000"}},
      {"a dump too old",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, 1700000000)
           .MaxAge(86400)
           .Build(),
       {"halvecote_check_success{machine=\"m\"} 0",
        "halvecote_check_failure{machine=\"m\",reason=\"status_too_old\"} 1",
        "halvecote_status_file_modified_seconds{machine=\"m\"} 1700000000"}},
      {"definitions unreadable",
       OutcomeBuilder().File(InputKind::kDefinitions, FileState::kUnreadable).Build(),
       {"halvecote_check_success{machine=\"m\"} 0",
        "halvecote_check_failure{machine=\"m\",reason=\"definitions_unreadable\"} 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics = WrittenFamilies(
        SamplesOf(c.outcome, PrometheusLabel("machine", "m"), SampleScope::kFleetMachine));
    // Compares the order too, which makes the sequence of the metrics part of what is fixed here.
    EXPECT_EQ(SampleLines(metrics), c.samples) << metrics;
    EXPECT_VALID_METRICS(metrics);
  }
}

// What the run says once: the moment it judged the dumps at, its machines by state, the
// duplicates and, when it was said, how many machines it should have found; each with the
// run's labels.
TEST(PrometheusReport, FleetSaysItsRunOnce) {
  // The three states add up to the machines: 3 + 1 + 2 = 6. The duplicates are a figure of their
  // own with a sample of their own.
  FleetTotals totals;
  totals.machines = 6;
  totals.compliant = 3;
  totals.noncompliant = 1;
  totals.unchecked = 2;
  totals.duplicates = 1;
  // A copy that differs only in the expected number, so the two cases show that this sample
  // appears just when the number was set.
  FleetTotals expecting = totals;
  expecting.expected_machines = 7;
  struct Case {
    const char* label;
    // A reference, so `totals` and `expecting` have to outlive the cases, as they do in this
    // function.
    const FleetTotals& totals;
    std::string labels;
    std::vector<std::string> samples;
  };
  // The label given for the run comes before a metric's own label, as in
  // `{output="...",state="compliant"}`. With an empty label text, a metric that has no label of
  // its own is written without braces.
  const Case cases[] = {
      {"to a file",
       totals,
       PrometheusLabel("output", "/var/lib/x/site-a.prom"),
       {"halvecote_fleet_run_timestamp_seconds{output=\"/var/lib/x/site-a.prom\"} 1797152703",
        "halvecote_fleet_machines{output=\"/var/lib/x/site-a.prom\",state=\"compliant\"} 3",
        "halvecote_fleet_machines{output=\"/var/lib/x/site-a.prom\",state=\"not_compliant\"} 1",
        "halvecote_fleet_machines{output=\"/var/lib/x/site-a.prom\",state=\"unchecked\"} 2",
        "halvecote_fleet_duplicate_machines{output=\"/var/lib/x/site-a.prom\"} 1"}},
      {"to standard output, with the machines expected",
       expecting,
       "",
       {"halvecote_fleet_run_timestamp_seconds 1797152703",
        "halvecote_fleet_machines{state=\"compliant\"} 3",
        "halvecote_fleet_machines{state=\"not_compliant\"} 1",
        "halvecote_fleet_machines{state=\"unchecked\"} 2", "halvecote_fleet_duplicate_machines 1",
        "halvecote_fleet_expected_machines 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The moment of the run is passed in rather than read from a clock, so the timestamp sample is
    // the same each time.
    const std::string metrics = WrittenFamilies(FleetSamples(c.totals, test::kCheckedAt, c.labels));
    EXPECT_EQ(SampleLines(metrics), c.samples) << metrics;
    EXPECT_VALID_METRICS(metrics);
  }
}

// Two runs whose files one collector serves, a site each: what each says once carries the
// file it wrote, so that the two never have a series alike; the machines, each in one site's
// folder, are told apart by their names, a repeated one by its occurrence.
TEST(PrometheusReport, FleetsOfTwoFilesHaveNoSeriesAlike) {
  // The two outcomes tell the first occurrence of a machine from a repeated one: the first is
  // compliant, a repeat has an older row and therefore samples of its own for that row.
  const CheckOutcome compliant =
      OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant).Build();
  const CheckOutcome older =
      OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder).Build();
  Policy policy;
  // One file read and one not, so that the metric for unreadable policy files has a sample of 1 to
  // look for below.
  policy.definitions_file.state = FileState::kRead;
  policy.references_file.state = FileState::kUnreadable;
  struct Site {
    std::string output;
    std::vector<std::string> machines;
  };
  // The first site has A-1 twice, which gives one duplicate; the second has none. No machine name
  // occurs in both sites, so only what a run says once could clash between them.
  const Site sites[] = {{"site-a.prom", {"A-1", "A-2", "A-1"}}, {"site-b.prom", {"B-1"}}};
  std::string both;
  for (const Site& site : sites) {
    SCOPED_TRACE(site.output);
    // Each site gets a form of its own, as two separate runs would, with its output file as the
    // label of the run.
    const std::unique_ptr<OutputForm> form =
        MakeOutputForm(OutputFormat::kPrometheus, {test::kCheckedAt, site.output});
    // The calls follow the order of a run: the policy first, then each machine rendered and
    // written, then the totals. `out` collects the text of all these steps, and the checks below
    // read it only after FinishFleet().
    form->BeginFleet(policy);
    test::StringOutput out;
    test::StringOutput err;
    FleetTotals totals;
    std::map<std::string, std::size_t> seen;
    for (const std::string& machine : site.machines) {
      // A new key starts at 0, so the first sight of a machine gives 1. For site-a.prom the
      // occurrences are 1, 1 and 2.
      const std::size_t occurrence = ++seen[machine];
      const CheckOutcome& outcome = occurrence > 1 ? older : compliant;
      // The outcome goes into the totals before they are finished; duplicates are counted by hand
      // here, next to that.
      totals.Add(outcome);
      totals.duplicates += occurrence > 1 ? 1 : 0;
      // A repeated machine is rendered with its occurrence and the name of an earlier dump; a
      // first one has occurrence 1 and no such name.
      const RenderedMachine rendered = form->RenderMachine(
          {machine, outcome, "", occurrence > 1 ? "first.txt" : "", occurrence}, false);
      form->WriteMachine(machine, outcome, rendered, out);
    }
    // The list did not break off, so the exit status has to be the one the totals give.
    EXPECT_EQ(form->FinishFleet(totals, false, out, err), totals.exit_status());
    EXPECT_EQ(err.text(), "");
    // Left without its closing brace, so that a line below can either close it or add another
    // label after a comma.
    const std::string prefix = "{output=\"" + site.output + "\"";
    for (const std::string& once :
         {"halvecote_fleet_run_timestamp_seconds" + prefix + "} " +
              std::to_string(test::kCheckedAt),
          "halvecote_fleet_duplicate_machines" + prefix + "} " + std::to_string(totals.duplicates),
          "halvecote_policy_problems" + prefix + "} 0",
          "halvecote_policy_file_unreadable" + prefix + ",file=\"references\"} 1",
          "halvecote_build_info" + prefix + ",version=\"" + std::string(kVersion) + "\"} 1"}) {
      EXPECT_NE(out.text().find("\n" + once + "\n"), std::string::npos) << once << out.text();
    }
    EXPECT_VALID_METRICS(out.text());
    // Joined as plain text, with HELP and TYPE lines repeated. That is why the joined text is
    // checked with RepeatedSeries() alone, which skips those lines, and not with promtool.
    both += out.text();
  }
  // The collector serves both files as one exposition.
  EXPECT_EQ(RepeatedSeries(both), std::vector<std::string>{}) << both;
}
// Names are whatever the definition file holds: each becomes a label value the format reads
// back as the same text, and the exposition stays valid.
TEST(PrometheusReport, EscapesAndRepairsNames) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string name;
    std::string value;  // as written between the quotes
  };
  // Backslash, double quote and line feed are escaped, other control characters stay. The four
  // characters a, backslash, quote, b become six, because the backslash and the quote are escaped
  // separately. Repair is counted too: a three-byte character cut after two bytes gives one
  // replacement character, while the overlong slash gives two, one for each byte.
  const Case cases[] = {
      {"plain", "RealTimeShield", "RealTimeShield"},
      {"a double quote", "Say\"Hi\"", "Say\\\"Hi\\\""},
      {"a backslash", "C:\\Scan", "C:\\\\Scan"},
      {"a backslash before a quote", "a\\\"b", "a\\\\\\\"b"},
      {"a backslash and an n stay two characters", "a\\nb", "a\\\\nb"},
      {"a line feed", "two\nlines", "two\\nlines"},
      {"a carriage return and a tab stand as they are", "a\rb\tc", "a\rb\tc"},
      {"letters beyond ASCII", "dossier été Ω", "dossier été Ω"},
      {"a byte that is no UTF-8", "bad\xFFname", "bad" + kFffd + "name"},
      {"a character cut short at the end", "cut\xE2\x82", "cut" + kFffd},
      {"an overlong slash", "\xC0\xAF", kFffd + kFffd},
      {"a brace and an equals sign", "a{b=\"c\"}", "a{b=\\\"c\\\"}"},
      {"empty", "", ""},
  };
  // A row of the name, and the same row once more in an outcome of all of them.
  OutcomeBuilder all;
  // The return type is written out because a lambda without it would return a copy of the builder.
  // The rows are date rows, so the name appears in all three metrics of a row; a reading of 1
  // before a threshold of 2 agrees with the older state.
  auto add_row = [](OutcomeBuilder& builder, const std::string& name) -> OutcomeBuilder& {
    return builder
        .Row(name, ValueType::kDt, "-7", "1/1/1970 12:00:01 AM", RowState::kOlder,
             Reason::kBeforeThreshold)
        .Threshold(2)
        .Reading(1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new builder for each case, so a failure points to one name; `all` gathers the same rows
    // for the check at the end.
    OutcomeBuilder one;
    const std::string metrics = Render(add_row(one, c.name).Build());
    // The expected line stays in one piece even for the name with a line feed, since that is
    // written as a backslash and an "n".
    EXPECT_NE(metrics.find("\nhalvecote_row_compliant{name=\"" + c.value + "\",type=\"D_T\"} 0\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\nhalvecote_row_time_seconds{name=\"" + c.value + "\"} 1\n"),
              std::string::npos)
        << metrics;
    EXPECT_VALID_METRICS(metrics);
    add_row(all, c.name);
  }
  // The names are still distinct after the repair, so this shows that they can stand together in
  // one exposition.
  EXPECT_VALID_METRICS(Render(all.Build()));
}

// A name defined more than once: every row not ignored keeps a series of its own, the first
// with the plain labels, so the exposition has no series twice.
TEST(PrometheusReport, GivesRepeatedNamesAnOccurrence) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    // Each entry starts at the opening brace; the name of the metric is put in front of it below.
    std::vector<std::string> lines;  // the row_compliant samples, in order
  };
  const RowState kCompliant = RowState::kCompliant;
  const RowState kOlder = RowState::kOlder;
  const Reason kAbove = Reason::kAboveMaximum;
  // The number counts the rows of a name that are not ignored. An ignored first row leaves the
  // plain labels to the second, and the third gets occurrence 2. The type plays no part, although
  // it is a label itself. The last case shows that the name counts as it is written: the bytes FF
  // and FE both turn into the replacement character, so without an occurrence the two rows would
  // differ in nothing.
  const Case cases[] = {
      {"a name twice, then another",
       OutcomeBuilder()
           .Row("A", ValueType::kInt, "5", "5", kCompliant)
           .Row("A", ValueType::kInt, "5", "6", kOlder, kAbove)
           .Row("B", ValueType::kInt, "5", "5", kCompliant)
           .Build(),
       {"{name=\"A\",type=\"INT\"} 1", "{name=\"A\",occurrence=\"2\",type=\"INT\"} 0",
        "{name=\"B\",type=\"INT\"} 1"}},
      {"an ignored first row does not count",
       OutcomeBuilder()
           .Row("A", ValueType::kStr, "On", "Off", RowState::kIgnored, Reason::kIgnoreFlag)
           .Row("A", ValueType::kStr, "On", std::nullopt, kOlder, Reason::kNoStatusLine)
           .Row("A", ValueType::kStr, "On", std::nullopt, kOlder, Reason::kNoStatusLine)
           .Build(),
       {"{name=\"A\",type=\"STR\"} 0", "{name=\"A\",occurrence=\"2\",type=\"STR\"} 0"}},
      {"the same name with another type is still a repeat",
       OutcomeBuilder()
           .Row("A", ValueType::kInt, "5", "5", kCompliant)
           .Row("A", ValueType::kDt, "-7", "1/1/1970 12:00:05 AM", kOlder, Reason::kBeforeThreshold)
           .Threshold(6)
           .Reading(5)
           .Build(),
       {"{name=\"A\",type=\"INT\"} 1", "{name=\"A\",occurrence=\"2\",type=\"D_T\"} 0"}},
      {"names that differ only in bytes that are no UTF-8",
       OutcomeBuilder()
           .Row("x\xFF", ValueType::kInt, "5", "5", kCompliant)
           .Row("x\xFE", ValueType::kInt, "5", "6", kOlder, kAbove)
           .Build(),
       {"{name=\"x\xEF\xBF\xBD\",type=\"INT\"} 1",
        "{name=\"x\xEF\xBF\xBD\",occurrence=\"2\",type=\"INT\"} 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics = Render(c.outcome);
    // Built as one block of consecutive lines, so the comparison also fails when the samples come
    // in another order or something stands between them.
    std::string expected;
    for (const std::string& line : c.lines) {
      expected.append("halvecote_row_compliant").append(line).append("\n");
    }
    // The brace passes over the HELP and TYPE lines, where the name is followed by a space.
    const std::size_t start = metrics.find("halvecote_row_compliant{");
    // Has to stop the test here: substr() throws when it is given npos as its start.
    ASSERT_NE(start, std::string::npos) << metrics;
    EXPECT_EQ(metrics.substr(start, expected.size()), expected) << metrics;
    EXPECT_VALID_METRICS(metrics);
  }
}

// The most rows a definition file holds, all of one name and all date rows, so every metric
// of a row repeats 63 times; and 63 rows of odd, distinct names.
TEST(PrometheusReport, SixtyThreeRowsStayValid) {
  // `same` strains the numbering of repeated names, `odd` the escaping and repair of distinct
  // ones.
  OutcomeBuilder same;
  OutcomeBuilder odd;
  for (int i = 0; i < kMaxAttributes; ++i) {
    // Every reading, at most 62, lies before the threshold of 100, which agrees with the older
    // state. The readings differ from row to row, so a sample can be traced to its row by its
    // value.
    same.Row("Twice", ValueType::kDt, "-7", "1/1/1970 12:00:00 AM", RowState::kOlder,
             Reason::kBeforeThreshold)
        .Threshold(100)
        .Reading(i);
    // The index keeps the names distinct whatever the ending becomes. The endings take turns: a
    // quote and a backslash, a line feed and a byte that is no UTF-8, and a space with a letter
    // beyond ASCII.
    const std::string odd_name = "r" + std::to_string(i) +
                                 (i % 3 == 0   ? "\"q\\"
                                  : i % 3 == 1 ? "\n\xFF"
                                               : " é");
    // The reverse of the rows above: the reading of 100 lies past every threshold, so these rows
    // are compliant.
    odd.Row(odd_name, ValueType::kDt, "-7", "1/1/1970 12:00:00 AM", RowState::kCompliant)
        .Threshold(i)
        .Reading(100);
  }
  const std::string same_metrics = Render(same.Build());
  // Occurrences count from 1 and the readings from 0, so the last row, i = 62, has occurrence 63
  // and the value 62.
  EXPECT_NE(same_metrics.find("halvecote_row_time_seconds{name=\"Twice\",occurrence=\"63\"} 62\n"),
            std::string::npos)
      << same_metrics;
  EXPECT_VALID_METRICS(same_metrics);
  // If two odd names were written alike without an occurrence, the search for repeated series in
  // this macro would find them.
  EXPECT_VALID_METRICS(Render(odd.Build()));
}

}  // namespace
}  // namespace halvecote
