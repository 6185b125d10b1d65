// A whole check from three files cut out of the input at "\n@@@\n": the reference version
// file, the definition file and the status file, written to a scratch folder (a file whose
// piece is missing is not written). The check runs at a fixed moment in a fixed zone and
// its report is rendered; the table, the report, the whole program's output and its exit
// status must agree, the JSON, plugin and metrics forms of the run must say the same (every
// row that is not compliant with its reason, and no compliant one with one), and a second
// check of the same files must decide the same.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "base/unicode.hpp"
#include "check/compliance_check.hpp"
#include "cli/program.hpp"
#include "fuzz_util.hpp"
#include "input/message_log.hpp"
#include "platform/fake_io.hpp"
#include "report/nagios_report.hpp"
#include "report/text_report.hpp"

namespace halvecote::fuzz {
namespace {

constexpr char kHeader[] =
    "                  Attribute Name             Desired Value              Actual Value\n";
constexpr char kOlderTitle[] = "------ Non Compliant / Older Version ------\n";
constexpr char kNewerTitle[] = "------ Non Compliant / Newer Version ------\n";

// The scratch folder of this process, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "halvecote-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return pattern;
  }();
  return folder;
}

// Writes a file, dated a minute back: a status file written a moment ago is waited for until
// it has held still, which would spend most of a run asleep.
void Place(const std::string& path, const std::string* content) {
  std::filesystem::remove(path);
  if (content != nullptr) {
    std::ofstream(path, std::ios::binary) << *content;
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
  }
}

// Which reader can have written a message line: 0 reference versions, 1 definitions,
// 2 status; -1 for a line no reader writes.
int ReaderOf(const std::string& line) {
  static const std::pair<std::string_view, int> kPrefixes[] = {
      {"Error Reading Brenmoor.cfg\n", 0},
      {"Invalid Attribute Name: ", 0},
      {"Missing Value: ", 0},
      {"Error Reading Vantorel.cfg\n", 1},
      {"Unsupported Type\n", 1},
      {"Too Many Records: ", 1},
      {"Incomplete Record: ", 1},
      {"Unknown Record: ", 2},
      {"Invalid Record: ", 2},
      {"Status File Empty: ", 2},
      {"Status File Names No Attribute: ", 2},
      // The status file is named by its path; the other two have theirs above.
      {"Error Reading ", 2},
  };
  for (const auto& [prefix, reader] : kPrefixes) {
    if (std::string_view(line).substr(0, prefix.size()) == prefix) {
      return reader;
    }
  }
  return -1;
}

// The desired column of a listed row: a failing date row shows the moment it had to reach,
// when its day count gives one.
std::string ShownDesired(const RowOutcome& row) {
  if (row.type == ValueType::kDt && row.state == RowState::kOlder) {
    if (const std::optional<Threshold> threshold = ThresholdOf(row.desired, kNow)) {
      return threshold->text;
    }
  }
  return row.desired;
}

// The rows a section must list, in table order.
std::string ExpectedSection(const CheckOutcome& outcome, RowState state, int& count) {
  std::string lines;
  count = 0;
  for (const RowOutcome& row : outcome.rows) {
    if (row.state == state) {
      lines += ReportLine(row.name, ShownDesired(row), row.actual.value_or(""));
      ++count;
    }
  }
  return lines;
}

// Whether a text of the JSON report stands for `bytes`: the same text when they are UTF-8,
// else one in which U+FFFD replaced what was not.
bool SameText(const nlohmann::json& text, const std::string& bytes) {
  if (!text.is_string()) {
    return false;
  }
  const std::string& written = text.get_ref<const std::string&>();
  return Utf8ToUtf16(bytes) ? written == bytes : written.find("\xEF\xBF\xBD") != std::string::npos;
}

// A file the input gave is read whole; a missing one was not found.
bool ReadAsPlaced(const FileOutcome& file, const std::string* content) {
  return content != nullptr
             ? file.state == FileState::kRead && !file.reason
             : file.state == FileState::kUnreadable && file.reason == std::strerror(ENOENT);
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvecote::fuzz::FixTimeZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  const std::vector<std::string> pieces = SplitAt(Text(data, size), "\n@@@\n");
  auto piece = [&](std::size_t k) { return k < pieces.size() ? &pieces[k] : nullptr; };
  const std::string folder = Folder() + "/";
  Place(folder + "Brenmoor.cfg", piece(0));
  Place(folder + "Vantorel.cfg", piece(1));
  Place(folder + "Brenmoor.txt", piece(2));

  MessageLog messages;
  ComplianceCheck check(DefaultInputFiles(folder), ReferenceVersions{}, Zone(), messages);
  const CheckOutcome outcome = check.RunCheck({kNow, std::nullopt});
  test::StringOutput report;
  WriteTextReport(outcome, false, report);
  const int listed = outcome.older;

  // The files.
  HALVECOTE_REQUIRE(ReadAsPlaced(outcome.file(InputKind::kReferences), piece(0)));
  HALVECOTE_REQUIRE(ReadAsPlaced(outcome.file(InputKind::kDefinitions), piece(1)));
  // Without definitions the status file is not read: nothing could be compared with it.
  const FileOutcome& status_file = outcome.file(InputKind::kStatus);
  // A dump that was read whole but held no status line is no dump: it is named last, and no
  // status line it held was of an unknown name; one that held a line filled a row or named
  // an unknown one.
  const bool empty_dump = status_file.state == FileState::kEmpty;
  // One whose status lines named no row of a policy that has some is no dump either.
  const bool unrelated_dump = status_file.state == FileState::kUnrelated;
  HALVECOTE_REQUIRE(piece(1) == nullptr
                        ? status_file.state == FileState::kNotRead && !status_file.reason
                    : empty_dump || unrelated_dump ? piece(2) != nullptr && !status_file.reason
                                                   : ReadAsPlaced(status_file, piece(2)));
  const std::string status_path = folder + "Brenmoor.txt";
  const std::vector<std::string> message_lines = Lines(Joined(messages));
  const bool unknown_named =
      std::any_of(message_lines.begin(), message_lines.end(),
                  [](const std::string& line) { return line.starts_with("Unknown Record: "); });
  HALVECOTE_REQUIRE(empty_dump ? !unknown_named && Joined(messages).ends_with(
                                                       "Status File Empty: " + status_path + "\n")
                               : true);
  HALVECOTE_REQUIRE(unrelated_dump ? Joined(messages).ends_with(
                                         "Status File Names No Attribute: " + status_path + "\n")
                                   : true);
  if (status_file.state == FileState::kRead) {
    HALVECOTE_REQUIRE(outcome.rows.empty() ? unknown_named
                                           : std::any_of(outcome.rows.begin(), outcome.rows.end(),
                                                         [](const RowOutcome& row) {
                                                           return row.actual.has_value();
                                                         }));
  }
  // Without its status file a check names it last, and has no row to decide.
  HALVECOTE_REQUIRE(Joined(messages).ends_with("Error Reading " + status_path + "\n") ==
                    (piece(1) != nullptr && piece(2) == nullptr));
  const bool unchecked = piece(1) == nullptr || piece(2) == nullptr || empty_dump || unrelated_dump;
  HALVECOTE_REQUIRE(outcome.conclusive == !unchecked);
  HALVECOTE_REQUIRE(unchecked ? outcome.rows.empty() : true);

  // The rows: each in one state, with a reason exactly when it is not compliant.
  HALVECOTE_REQUIRE(outcome.rows.size() <= static_cast<std::size_t>(kMaxAttributes));
  int counts[4] = {};
  for (const RowOutcome& row : outcome.rows) {
    ++counts[static_cast<int>(row.state)];
    HALVECOTE_REQUIRE((row.reason == Reason::kNone) == (row.state == RowState::kCompliant));
    if (row.state == RowState::kIgnored) {
      HALVECOTE_REQUIRE(row.reason == Reason::kIgnoreFlag || row.reason == Reason::kEmptyValue);
    }
    // Only the version rule tells newer from older. A row that no status line named is
    // compared as an empty version, which is newer than a desired version below zero; its
    // reason is then the missing line.
    if (row.state == RowState::kNewer) {
      HALVECOTE_REQUIRE(row.type == ValueType::kVer);
      HALVECOTE_REQUIRE(row.reason ==
                        (row.actual ? Reason::kHigherVersion : Reason::kNoStatusLine));
    }
    // Only a date row that was decided carries a threshold, the one its day count gives.
    std::optional<std::int64_t> threshold;
    if (row.type == ValueType::kDt && row.state != RowState::kIgnored) {
      if (const std::optional<Threshold> expected = ThresholdOf(row.desired, kNow)) {
        threshold = expected->moment;
      }
    }
    HALVECOTE_REQUIRE(row.threshold() == threshold);
    HALVECOTE_REQUIRE(row.moments ? row.type == ValueType::kDt : true);
    HALVECOTE_REQUIRE(row.shown_desired() ==
                      (row.state == RowState::kOlder ? ShownDesired(row) : row.desired));
  }
  HALVECOTE_REQUIRE(counts[static_cast<int>(RowState::kIgnored)] == outcome.ignored);
  HALVECOTE_REQUIRE(counts[static_cast<int>(RowState::kCompliant)] == outcome.compliant);
  HALVECOTE_REQUIRE(counts[static_cast<int>(RowState::kOlder)] == outcome.older);
  HALVECOTE_REQUIRE(counts[static_cast<int>(RowState::kNewer)] == outcome.newer);
  const int failing = outcome.older + outcome.newer;

  // The report: nothing when all passed; else the header, then the Older rows, each line
  // rebuilt here from its row.
  int older = 0;
  const std::string older_rows = ExpectedSection(outcome, RowState::kOlder, older);
  std::string expected_report;
  if (failing > 0) {
    expected_report = kHeader + (older > 0 ? kOlderTitle + older_rows : std::string());
  }
  HALVECOTE_REQUIRE(report.text() == expected_report);
  HALVECOTE_REQUIRE(listed == older && listed <= kMaxAttributes);
  for (const std::string& line : Lines(report.text())) {
    HALVECOTE_REQUIRE(line == kOlderTitle || (line.size() >= 85 && line.back() == '\n'));
  }
  HALVECOTE_REQUIRE(unchecked ? report.text().empty() : true);

  // The whole program over the same folder: the messages, then the report, and the exit
  // status that a scheduled job acts on.
  test::StringOutput program_output;
  test::StringOutput program_errors;
  const std::vector<std::string> no_args;
  const int status = RunProgram(no_args, {kNow, folder, Zone()}, program_output, program_errors);
  HALVECOTE_REQUIRE(status == (empty_dump || unrelated_dump ? 65
                               : unchecked                  ? 66
                                                            : listed) &&
                    status == outcome.exit_status);
  HALVECOTE_REQUIRE(program_output.text() == Joined(messages) + report.text());
  // Standard error gives each missing file's path and the reason, in reading order; the
  // status file is not looked for without definitions.
  std::string expected_errors;
  const char* const kNames[] = {"Brenmoor.cfg", "Vantorel.cfg", "Brenmoor.txt"};
  for (std::size_t k = 0; k < 3; ++k) {
    if (piece(k) == nullptr && (k < 2 || piece(1) != nullptr)) {
      expected_errors +=
          "halvecote-check: " + folder + kNames[k] + ": " + std::strerror(ENOENT) + "\n";
    }
  }
  HALVECOTE_REQUIRE(program_errors.text() == expected_errors);

  // The JSON form of the same run parses whatever the files held, and says what the text
  // report says: the same rows older, the same exit status, a reason for each row that is
  // not compliant.
  test::StringOutput json_output;
  test::StringOutput json_errors;
  const std::vector<std::string> json_args = {"--format=json"};
  HALVECOTE_REQUIRE(RunProgram(json_args, {kNow, folder, Zone()}, json_output, json_errors) ==
                    status);
  HALVECOTE_REQUIRE(json_errors.text() == expected_errors);
  const std::string& json_text = json_output.text();
  HALVECOTE_REQUIRE(!json_text.empty() && json_text.find('\n') == json_text.size() - 1);
  const nlohmann::json json = nlohmann::json::parse(json_text, nullptr, false);
  HALVECOTE_REQUIRE(!json.is_discarded());
  HALVECOTE_REQUIRE(json["exit_status"] == status && json["older"] == listed);
  const std::size_t message_count = messages.lines().size();
  HALVECOTE_REQUIRE(json["messages"].size() == std::min(message_count, kKeptMessages));
  HALVECOTE_REQUIRE(message_count > kKeptMessages
                        ? json["messages_omitted"] == message_count - kKeptMessages
                        : !json.contains("messages_omitted"));
  const nlohmann::json& attributes = json["attributes"];
  HALVECOTE_REQUIRE(attributes.is_array() && attributes.size() == outcome.rows.size());
  int json_older = 0;
  for (std::size_t position = 0; position < outcome.rows.size(); ++position) {
    const RowOutcome& record = outcome.rows[position];
    const nlohmann::json& row = attributes[position];
    const bool listed_older = record.state == RowState::kOlder;
    HALVECOTE_REQUIRE((row["result"] == "older") == listed_older);
    HALVECOTE_REQUIRE(row["reason"].is_null() == (record.state == RowState::kCompliant));
    json_older += listed_older ? 1 : 0;
    HALVECOTE_REQUIRE(SameText(row["name"], record.name));
    HALVECOTE_REQUIRE(SameText(row["desired"], record.desired));
    HALVECOTE_REQUIRE(record.actual ? SameText(row["actual"], *record.actual)
                                    : row["actual"].is_null());
    HALVECOTE_REQUIRE(row.contains("threshold") == (record.type == ValueType::kDt));
    HALVECOTE_REQUIRE(row.contains("reading") == (record.type == ValueType::kDt));
  }
  HALVECOTE_REQUIRE(json_older == listed);

  // The plugin form: the state follows from the files and the counts, a line per row listed
  // as long as the output stays within what agents keep, then a line that counts the rest.
  test::StringOutput plugin_output;
  test::StringOutput plugin_errors;
  const std::vector<std::string> plugin_args = {"--format=nagios"};
  const int state = RunProgram(plugin_args, {kNow, folder, Zone()}, plugin_output, plugin_errors);
  const int newer_count = outcome.newer;
  const bool policy_problems =
      !outcome.policy_problems.empty() || outcome.policy_problems_omitted > 0;
  HALVECOTE_REQUIRE(state == (empty_dump || unrelated_dump         ? 2
                              : unchecked                          ? 3
                              : listed > 0                         ? 2
                              : newer_count > 0 || policy_problems ? 1
                                                                   : 0));
  HALVECOTE_REQUIRE(plugin_output.text().size() <= kNagiosOutputLimit ||
                    Lines(plugin_output.text()).size() == 1);
  const std::vector<std::string> plugin_lines = Lines(plugin_output.text());
  const std::size_t rows_listed = static_cast<std::size_t>(listed + newer_count);
  if (unchecked && !empty_dump && !unrelated_dump) {
    HALVECOTE_REQUIRE(plugin_lines.size() == 1);
  } else {
    // The rows, then the policy's problems; a last line counts what did not fit. A problem's
    // line names the file it is in, or the arguments; a row named "policy" gives a line
    // "policy: desired ...", which is a row's.
    std::size_t problem_lines = 0;
    for (const std::string& line : plugin_lines) {
      for (const char* const source :
           {"policy: Brenmoor.cfg", "policy: Vantorel.cfg", "policy: arguments:"}) {
        problem_lines += line.starts_with(source) ? 1 : 0;
      }
    }
    const std::string& last = plugin_lines.back();
    const bool rows_cut = plugin_lines.size() > 1 && last.ends_with(" more rows\n");
    const bool problems_cut = plugin_lines.size() > 1 && last.ends_with(" more policy problems\n");
    const std::size_t row_lines =
        plugin_lines.size() - 1 - problem_lines - (rows_cut || problems_cut ? 1 : 0);
    const std::size_t problems = outcome.policy_problems.size();
    if (rows_cut) {
      // No problem follows rows that did not all fit.
      HALVECOTE_REQUIRE(problem_lines == 0 && row_lines < rows_listed);
      HALVECOTE_REQUIRE(last ==
                        "... and " + std::to_string(rows_listed - row_lines) + " more rows\n");
    } else if (problems_cut) {
      HALVECOTE_REQUIRE(row_lines == rows_listed && problem_lines < problems);
      HALVECOTE_REQUIRE(last == "... and " + std::to_string(problems - problem_lines) +
                                    " more policy problems\n");
    } else {
      HALVECOTE_REQUIRE(row_lines == rows_listed && problem_lines == problems);
    }
  }
  for (std::size_t k = 0; k < plugin_lines.size(); ++k) {
    const std::string& line = plugin_lines[k];
    HALVECOTE_REQUIRE(line.back() == '\n');
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      // Performance data after the first line's one '|', and no line broken by a control byte.
      HALVECOTE_REQUIRE(byte >= 0x20 && byte != 0x7F && (line[i] != '|' || k == 0));
    }
  }
  // The plugin's first line names an unreadable file; standard error stays empty.
  HALVECOTE_REQUIRE(plugin_errors.text().empty());

  // The metrics form: text mode's exit status, the same counts, a series for every row that
  // was checked, and nothing but comment and sample lines of valid UTF-8, whatever the names.
  test::StringOutput metrics_output;
  test::StringOutput metrics_errors;
  const std::vector<std::string> metrics_args = {"--format=prometheus"};
  HALVECOTE_REQUIRE(
      RunProgram(metrics_args, {kNow, folder, Zone()}, metrics_output, metrics_errors) == status);
  HALVECOTE_REQUIRE(metrics_errors.text() == expected_errors);
  const std::string& metrics = metrics_output.text();
  const auto has_sample = [&metrics](const std::string& sample) {
    return metrics.find("\n" + sample + "\n") != std::string::npos;
  };
  HALVECOTE_REQUIRE(has_sample("halvecote_exit_status " + std::to_string(status)));
  HALVECOTE_REQUIRE(has_sample(std::string("halvecote_check_success ") + (unchecked ? "0" : "1")));
  HALVECOTE_REQUIRE(
      has_sample("halvecote_rows{result=\"older\"} " + std::to_string(outcome.older)));
  HALVECOTE_REQUIRE(
      has_sample("halvecote_rows{result=\"newer\"} " + std::to_string(outcome.newer)));
  int series = 0;
  for (const std::string& line : Lines(metrics)) {
    HALVECOTE_REQUIRE(line.starts_with("# HELP halvecote_") ||
                      line.starts_with("# TYPE halvecote_") || line.starts_with("halvecote_"));
    HALVECOTE_REQUIRE(ValidUtf8(line) == line && line.find('\r') == std::string::npos);
    series += line.starts_with("halvecote_row_compliant{") ? 1 : 0;
  }
  HALVECOTE_REQUIRE(series == outcome.checked());

  // With the Newer rows asked for, the same report grows a second section at its end.
  test::StringOutput both;
  WriteTextReport(outcome, true, both);
  int newer = 0;
  const std::string newer_rows = ExpectedSection(outcome, RowState::kNewer, newer);
  HALVECOTE_REQUIRE(both.text() ==
                    report.text() + (newer > 0 ? kNewerTitle + newer_rows : std::string()));

  // A second check of the same files decides the same: the same report and messages.
  MessageLog messages_again;
  ComplianceCheck again(DefaultInputFiles(folder), ReferenceVersions{}, Zone(), messages_again);
  test::StringOutput report_again;
  WriteTextReport(again.RunCheck({kNow, std::nullopt}), true, report_again);
  HALVECOTE_REQUIRE(report_again.text() == both.text());
  HALVECOTE_REQUIRE(Joined(messages_again) == Joined(messages));

  // Messages are whole lines of the known kinds, in the order the files are read.
  int last_reader = 0;
  for (const std::string& line : Lines(Joined(messages))) {
    const int reader = ReaderOf(line);
    HALVECOTE_REQUIRE(reader >= last_reader && line.back() == '\n');
    last_reader = reader;
  }
  return 0;
}
