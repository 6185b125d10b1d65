#include "report/prometheus_report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::FakeDisk;
using test::FakeFile;

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC

RowOutcome MakeRow(std::string name, ValueType type, RowState state,
                   std::optional<std::int64_t> reading = std::nullopt,
                   std::optional<std::int64_t> threshold = std::nullopt) {
  RowOutcome row;
  row.name = std::move(name);
  row.type = type;
  row.state = state;
  if (reading || threshold) {
    DateMoments moments;
    moments.reading = reading;
    moments.threshold = threshold;
    row.moments = std::make_shared<const DateMoments>(std::move(moments));
  }
  return row;
}

// A made check over `rows`, with the counts they give.
CheckOutcome MadeCheck(std::vector<RowOutcome> rows) {
  CheckOutcome outcome;
  outcome.checked_at = kNow;
  outcome.made = true;
  for (RowOutcome& row : rows) {
    outcome.AddRow(std::move(row));
  }
  outcome.exit_status = outcome.older;
  return outcome;
}

std::string Render(const CheckOutcome& outcome) {
  test::StringOutput out;
  WritePrometheusReport(outcome, out);
  return out.text();
}

// What `promtool check metrics` says of `metrics`, or nothing when promtool is not installed.
std::optional<test::ProgramResult> Promtool(const std::string& metrics) {
  const std::optional<std::string> promtool = test::FindProgram("promtool");
  if (!promtool) {
    return std::nullopt;
  }
  const test::ScopedTempDir dir;
  dir.Write("metrics.prom", metrics);
  return test::RunCommand(
      dir.path(), {"/bin/sh", "-c", "exec \"$0\" check metrics <metrics.prom", *promtool}, {});
}

// The samples of `metrics` whose series (name and labels) an earlier sample already had.
// promtool lets them pass, but a collector drops every such sample after the first.
std::vector<std::string> RepeatedSeries(const std::string& metrics) {
  std::vector<std::string> repeated;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start < metrics.size()) {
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
    const std::optional<test::ProgramResult> checked = Promtool(metrics);               \
    if (!checked) {                                                                     \
      GTEST_SKIP() << "promtool is not installed";                                      \
    }                                                                                   \
    EXPECT_EQ(checked->status, 0) << checked->out << checked->err << "\n" << (metrics); \
    EXPECT_EQ(checked->out + checked->err, "") << (metrics);                            \
  } while (false)

// The whole exposition of a check with a row of every kind, line for line.
TEST(PrometheusReport, WritesEveryMetricOfAMadeCheck) {
  CheckOutcome outcome = MadeCheck({
      MakeRow("Engine", ValueType::kVer, RowState::kOlder),
      MakeRow("Mode", ValueType::kStr, RowState::kCompliant),
      MakeRow("Sig", ValueType::kVer, RowState::kNewer),
      MakeRow("Limit", ValueType::kInt, RowState::kIgnored),
      MakeRow("Scan", ValueType::kDt, RowState::kOlder, 1577840400, 1796547903),
      MakeRow("Boot", ValueType::kDt, RowState::kCompliant, 1797000000, 1796547903),
      // No status line: no time read, and a threshold all the same.
      MakeRow("Update", ValueType::kDt, RowState::kOlder, std::nullopt, 1796547903),
  });
  outcome.files[static_cast<std::size_t>(InputKind::kStatus)].modified = 1797150000;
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
            "halvecote_status_file_modified_seconds 1797150000\n");
}

// Checks that were not made, and made ones with little to say: the metrics that have no
// sample are left out whole, the others stay.
TEST(PrometheusReport, LeavesOutMetricsWithoutSamples) {
  CheckOutcome unreadable;
  unreadable.checked_at = kNow;
  unreadable.exit_status = kExitInputUnreadable;
  CheckOutcome too_old = unreadable;
  too_old.exit_status = kExitDataError;
  too_old.files[static_cast<std::size_t>(InputKind::kStatus)].modified = 1700000000;
  const CheckOutcome all_ignored = MadeCheck({MakeRow("Limit", ValueType::kInt, RowState::kIgnored),
                                              MakeRow("Boot", ValueType::kDt, RowState::kIgnored)});
  const CheckOutcome date_rows_without_moments =
      MadeCheck({MakeRow("Scan", ValueType::kDt, RowState::kOlder)});
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::vector<std::string> present;  // lines that must be there
    std::vector<std::string> absent;   // texts that must not
  };
  const Case cases[] = {
      {"a needed file unreadable",
       unreadable,
       {"halvecote_check_success 0", "halvecote_exit_status 66",
        "halvecote_rows{result=\"older\"} 0", "halvecote_check_timestamp_seconds 1797152703"},
       {"halvecote_row_", "halvecote_status_file_modified_seconds"}},
      {"a status file too old",
       too_old,
       {"halvecote_check_success 0", "halvecote_exit_status 65",
        "halvecote_status_file_modified_seconds 1700000000"},
       {"halvecote_row_"}},
      {"every row ignored",
       all_ignored,
       {"halvecote_check_success 1", "halvecote_exit_status 0",
        "halvecote_rows{result=\"ignored\"} 2"},
       {"halvecote_row_", "halvecote_status_file_modified_seconds"}},
      {"a date row without a time or a threshold",
       date_rows_without_moments,
       {"halvecote_row_compliant{name=\"Scan\",type=\"D_T\"} 0"},
       {"halvecote_row_time_seconds", "halvecote_row_threshold_seconds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics = Render(c.outcome);
    for (const std::string& line : c.present) {
      EXPECT_NE(metrics.find("\n" + line + "\n"), std::string::npos) << line << "\n" << metrics;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(metrics.find(text), std::string::npos) << text << "\n" << metrics;
    }
    EXPECT_VALID_METRICS(metrics);
  }
}

// Names are whatever the definition file holds: each becomes a label value the format reads
// back as the same text, and the exposition stays valid.
TEST(PrometheusReport, EscapesAndRepairsNames) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string name;
    std::string value;  // as written between the quotes
  };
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
  std::vector<RowOutcome> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics =
        Render(MadeCheck({MakeRow(c.name, ValueType::kDt, RowState::kOlder, 1, 2)}));
    EXPECT_NE(metrics.find("\nhalvecote_row_compliant{name=\"" + c.value + "\",type=\"D_T\"} 0\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\nhalvecote_row_time_seconds{name=\"" + c.value + "\"} 1\n"),
              std::string::npos)
        << metrics;
    EXPECT_VALID_METRICS(metrics);
    rows.push_back(MakeRow(c.name, ValueType::kDt, RowState::kOlder, 1, 2));
  }
  // All of them in one exposition.
  EXPECT_VALID_METRICS(Render(MadeCheck(std::move(rows))));
}

// A name defined more than once: every row not ignored keeps a series of its own, the first
// with the plain labels, so the exposition has no series twice.
TEST(PrometheusReport, GivesRepeatedNamesAnOccurrence) {
  struct Case {
    const char* label;
    std::vector<RowOutcome> rows;
    std::vector<std::string> lines;  // the row_compliant samples, in order
  };
  const Case cases[] = {
      {"a name twice, then another",
       {MakeRow("A", ValueType::kInt, RowState::kCompliant),
        MakeRow("A", ValueType::kInt, RowState::kOlder),
        MakeRow("B", ValueType::kInt, RowState::kCompliant)},
       {"{name=\"A\",type=\"INT\"} 1", "{name=\"A\",occurrence=\"2\",type=\"INT\"} 0",
        "{name=\"B\",type=\"INT\"} 1"}},
      {"an ignored first row does not count",
       {MakeRow("A", ValueType::kStr, RowState::kIgnored),
        MakeRow("A", ValueType::kStr, RowState::kOlder),
        MakeRow("A", ValueType::kStr, RowState::kOlder)},
       {"{name=\"A\",type=\"STR\"} 0", "{name=\"A\",occurrence=\"2\",type=\"STR\"} 0"}},
      {"the same name with another type is still a repeat",
       {MakeRow("A", ValueType::kInt, RowState::kCompliant),
        MakeRow("A", ValueType::kDt, RowState::kOlder, 5, 6)},
       {"{name=\"A\",type=\"INT\"} 1", "{name=\"A\",occurrence=\"2\",type=\"D_T\"} 0"}},
      {"names that differ only in bytes that are no UTF-8",
       {MakeRow("x\xFF", ValueType::kInt, RowState::kCompliant),
        MakeRow("x\xFE", ValueType::kInt, RowState::kOlder)},
       {"{name=\"x\xEF\xBF\xBD\",type=\"INT\"} 1",
        "{name=\"x\xEF\xBF\xBD\",occurrence=\"2\",type=\"INT\"} 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string metrics = Render(MadeCheck(c.rows));
    std::string expected;
    for (const std::string& line : c.lines) {
      expected.append("halvecote_row_compliant").append(line).append("\n");
    }
    const std::size_t start = metrics.find("halvecote_row_compliant{");
    ASSERT_NE(start, std::string::npos) << metrics;
    EXPECT_EQ(metrics.substr(start, expected.size()), expected) << metrics;
    EXPECT_VALID_METRICS(metrics);
  }
}

// The most rows a definition file holds, all of one name and all date rows, so every metric
// of a row repeats 63 times; and 63 rows of odd, distinct names.
TEST(PrometheusReport, SixtyThreeRowsStayValid) {
  std::vector<RowOutcome> same;
  std::vector<RowOutcome> odd;
  for (int i = 0; i < kMaxAttributes; ++i) {
    same.push_back(MakeRow("Twice", ValueType::kDt, RowState::kOlder, i, 100));
    const std::string odd_name = "r" + std::to_string(i) +
                                 (i % 3 == 0   ? "\"q\\"
                                  : i % 3 == 1 ? "\n\xFF"
                                               : " é");
    odd.push_back(MakeRow(odd_name, ValueType::kDt,
                          i % 2 == 0 ? RowState::kCompliant : RowState::kNewer, i, 100));
  }
  const std::string same_metrics = Render(MadeCheck(same));
  EXPECT_NE(same_metrics.find("halvecote_row_time_seconds{name=\"Twice\",occurrence=\"63\"} 62\n"),
            std::string::npos)
      << same_metrics;
  EXPECT_VALID_METRICS(same_metrics);
  EXPECT_VALID_METRICS(Render(MadeCheck(odd)));
}

// The examples through a whole check: what the program writes for them is valid.
TEST(PrometheusReport, ExamplesGiveValidMetrics) {
  const test::ScopedTimeZone new_york("EST5EDT");
  FakeDisk disk;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  disk.files = {{"refs", {test::ReadFile(examples + "Brenmoor.cfg")}},
                {"defs", {test::ReadFile(examples + "Vantorel.cfg")}},
                {"status", {test::ReadFile(examples + "Brenmoor.txt")}}};
  const std::string metrics = Render(test::CheckFakeDisk(disk, platform::SystemTimeZone(), kNow));
  EXPECT_NE(metrics.find("\nhalvecote_rows{result=\"older\"} 3\n"), std::string::npos) << metrics;
  // 2026-12-08 23:02:44 in New York.
  EXPECT_NE(metrics.find("\nhalvecote_row_time_seconds{name=\"LastQuickScan\"} 1796788964\n"),
            std::string::npos)
      << metrics;
  EXPECT_VALID_METRICS(metrics);
}

}  // namespace
}  // namespace halvecote
