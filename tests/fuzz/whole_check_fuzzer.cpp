// A whole check from three files cut out of the input at "\n@@@\n": the reference version
// file, the definition file and the status file, written to a scratch folder (a file whose
// piece is missing is not written). The check runs at a fixed moment in a fixed zone and
// its report is rendered; the table, the report, the whole program's output and its exit
// status must agree, the JSON and plugin forms of the run must say the same, and deciding the
// rows a second time must change none of them.
#include <unistd.h>

#include <cerrno>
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
#include "check/program.hpp"
#include "check/report.hpp"
#include "fuzz_util.hpp"
#include "platform/text_output.hpp"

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

void Place(const std::string& path, const std::string* content) {
  std::filesystem::remove(path);
  if (content != nullptr) {
    std::ofstream(path, std::ios::binary) << *content;
  }
}

// The lines of `text`, each with its line feed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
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
std::string ShownDesired(const AttributeRecord& record) {
  if (record.type == ValueType::kDt && record.verdict.result == CheckResult::kOlder) {
    if (const std::optional<Threshold> threshold = ThresholdOf(record.desired, kNow)) {
      return threshold->text;
    }
  }
  return record.desired;
}

// The rows a section must list, in table order.
std::string ExpectedSection(const AttributeTable& table, CheckResult result, int& count) {
  std::string lines;
  count = 0;
  for (const AttributeRecord& record : table.rows()) {
    if (record.verdict.result == result && !record.ignore) {
      lines += ReportLine(record.name, ShownDesired(record), record.actual.value_or(""));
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
bool ReadAsPlaced(const InputFile& file, const std::string* content) {
  return content != nullptr ? file.read && file.error == 0 : !file.read && file.error == ENOENT;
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

  TextOutput messages;
  ComplianceCheck check(DefaultInputFiles(folder), ReferenceVersions{}, Zone(), messages);
  check.RunCheck(kNow);
  TextOutput report;
  const int listed = WriteReport(check, false, report);

  // The files.
  HALVECOTE_REQUIRE(ReadAsPlaced(check.files().references, piece(0)));
  HALVECOTE_REQUIRE(ReadAsPlaced(check.files().definitions, piece(1)));
  HALVECOTE_REQUIRE(ReadAsPlaced(check.files().status, piece(2)));
  HALVECOTE_REQUIRE(check.definitions_unreadable() == (piece(1) == nullptr));
  HALVECOTE_REQUIRE(check.status_unreadable() == (piece(2) == nullptr));
  // Without its status file a check names it last, and has no row to decide.
  const std::string status_path = folder + "Brenmoor.txt";
  HALVECOTE_REQUIRE(messages.text().ends_with("Error Reading " + status_path + "\n") ==
                    (piece(2) == nullptr));
  const bool unchecked = check.definitions_unreadable() || check.status_unreadable();
  HALVECOTE_REQUIRE(unchecked ? check.table().size() == 0 : true);

  // The table.
  const AttributeTable& table = check.table();
  HALVECOTE_REQUIRE(table.size() >= 0 && table.size() <= kMaxAttributes);
  int failing = 0;
  for (const AttributeRecord& record : table.rows()) {
    if (record.ignore) {
      HALVECOTE_REQUIRE(record.verdict.result == CheckResult::kCompliant);
    }
    if (record.verdict.result != CheckResult::kCompliant) {
      ++failing;
    }
    // Only the version rule tells newer from older.
    if (record.verdict.result == CheckResult::kNewer) {
      HALVECOTE_REQUIRE(record.type == ValueType::kVer);
    }
    // Only a date row that was decided carries a threshold, the one its day count gives.
    std::optional<std::int64_t> threshold;
    if (record.type == ValueType::kDt && !record.ignore) {
      if (const std::optional<Threshold> expected = ThresholdOf(record.desired, kNow)) {
        threshold = expected->moment;
      }
    }
    HALVECOTE_REQUIRE(record.verdict.threshold == threshold);
  }
  for (int position = table.size(); position < kMaxAttributes; ++position) {
    HALVECOTE_REQUIRE(table[position].name.empty());
  }
  HALVECOTE_REQUIRE(check.non_compliant_count() == failing);

  // The report: nothing when all passed; else the header, then the Older rows, each line
  // rebuilt here from its record.
  int older = 0;
  const std::string older_rows = ExpectedSection(table, CheckResult::kOlder, older);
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
  TextOutput program_output;
  TextOutput program_errors;
  const int status = RunProgram(std::span<const std::string>{}, {kNow, folder, Zone()},
                                program_output, program_errors);
  HALVECOTE_REQUIRE(status == (unchecked ? 66 : listed));
  HALVECOTE_REQUIRE(program_output.text() == messages.text() + report.text());
  // Standard error gives each missing file's path and the reason, in reading order.
  std::string expected_errors;
  const char* const kNames[] = {"Brenmoor.cfg", "Vantorel.cfg", "Brenmoor.txt"};
  for (std::size_t k = 0; k < 3; ++k) {
    if (piece(k) == nullptr) {
      expected_errors +=
          "halvecote-check: " + folder + kNames[k] + ": " + std::strerror(ENOENT) + "\n";
    }
  }
  HALVECOTE_REQUIRE(program_errors.text() == expected_errors);

  // The JSON form of the same run parses whatever the files held, and says what the text
  // report says: the same rows older, the same exit status.
  TextOutput json_output;
  TextOutput json_errors;
  const std::vector<std::string> json_args = {"--format=json"};
  HALVECOTE_REQUIRE(RunProgram(json_args, {kNow, folder, Zone()}, json_output, json_errors) ==
                    status);
  HALVECOTE_REQUIRE(json_errors.text() == expected_errors);
  const std::string& json_text = json_output.text();
  HALVECOTE_REQUIRE(!json_text.empty() && json_text.find('\n') == json_text.size() - 1);
  const nlohmann::json json = nlohmann::json::parse(json_text, nullptr, false);
  HALVECOTE_REQUIRE(!json.is_discarded());
  HALVECOTE_REQUIRE(json["exit_status"] == status && json["older"] == listed);
  HALVECOTE_REQUIRE(json["messages"].size() == Lines(messages.text()).size());
  const nlohmann::json& attributes = json["attributes"];
  HALVECOTE_REQUIRE(attributes.is_array() && attributes.size() == table.rows().size());
  int json_older = 0;
  for (int position = 0; position < table.size(); ++position) {
    const AttributeRecord& record = table[position];
    const nlohmann::json& row = attributes[position];
    const bool listed_older = !record.ignore && record.verdict.result == CheckResult::kOlder;
    HALVECOTE_REQUIRE((row["result"] == "older") == listed_older);
    json_older += listed_older ? 1 : 0;
    HALVECOTE_REQUIRE(SameText(row["name"], record.name));
    HALVECOTE_REQUIRE(SameText(row["desired"], record.desired));
    HALVECOTE_REQUIRE(record.actual ? SameText(row["actual"], *record.actual)
                                    : row["actual"].is_null());
    HALVECOTE_REQUIRE(row.contains("threshold") == (record.type == ValueType::kDt));
  }
  HALVECOTE_REQUIRE(json_older == listed);

  // The plugin form: the state follows from the files and the counts, a line per row listed.
  TextOutput plugin_output;
  TextOutput plugin_errors;
  const std::vector<std::string> plugin_args = {"--format=nagios"};
  const int state = RunProgram(plugin_args, {kNow, folder, Zone()}, plugin_output, plugin_errors);
  const bool unknown = !check.files().definitions.read || !check.files().status.read;
  const int newer_count = check.newer_count();
  HALVECOTE_REQUIRE(state == (unknown ? 3 : listed > 0 ? 2 : newer_count > 0 ? 1 : 0));
  const std::vector<std::string> plugin_lines = Lines(plugin_output.text());
  HALVECOTE_REQUIRE(plugin_lines.size() ==
                    (unknown ? 1 : 1 + static_cast<std::size_t>(listed + newer_count)));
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

  // With the Newer rows asked for, the same report grows a second section at its end.
  TextOutput both;
  HALVECOTE_REQUIRE(WriteReport(check, true, both) == listed);
  int newer = 0;
  const std::string newer_rows = ExpectedSection(table, CheckResult::kNewer, newer);
  HALVECOTE_REQUIRE(both.text() ==
                    report.text() + (newer > 0 ? kNewerTitle + newer_rows : std::string()));

  // Deciding the rows again reads only what the readers stored, never what the first pass
  // decided: the same count, the same reports, no new message.
  const std::string messages_before = messages.text();
  check.EvaluateAll(kNow);
  HALVECOTE_REQUIRE(check.non_compliant_count() == failing);
  TextOutput report_again;
  HALVECOTE_REQUIRE(WriteReport(check, false, report_again) == listed);
  HALVECOTE_REQUIRE(report_again.text() == report.text());
  TextOutput both_again;
  HALVECOTE_REQUIRE(WriteReport(check, true, both_again) == listed);
  HALVECOTE_REQUIRE(both_again.text() == both.text());
  HALVECOTE_REQUIRE(messages.text() == messages_before);

  // Messages are whole lines of the known kinds, in the order the files are read.
  int last_reader = 0;
  for (const std::string& line : Lines(messages.text())) {
    const int reader = ReaderOf(line);
    HALVECOTE_REQUIRE(reader >= last_reader && line.back() == '\n');
    last_reader = reader;
  }
  return 0;
}
