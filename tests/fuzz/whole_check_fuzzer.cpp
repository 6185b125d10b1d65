// A whole check from three files cut out of the input at "\n@@@\n": the reference version
// file, the definition file and the status file, written to a scratch folder (a file whose
// piece is missing is not written). The check runs at a fixed moment in a fixed zone and
// its report is rendered; the table, the report and the exit status must agree.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/compliance_check.hpp"
#include "check/report.hpp"
#include "fuzz_util.hpp"

namespace halvecote::fuzz {
namespace {

constexpr std::int64_t kNow = 1796000000;  // 29 November 2026, 09:33:20 UTC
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
  };
  for (const auto& [prefix, reader] : kPrefixes) {
    if (std::string_view(line).substr(0, prefix.size()) == prefix) {
      return reader;
    }
  }
  return -1;
}

// The rows a section must list, in slot order.
std::string ExpectedSection(const ComplianceCheck& check, CheckResult result, int& count) {
  std::string lines;
  count = 0;
  for (int position = 0; position < check.loaded_count(); ++position) {
    const AttributeRecord& record = check.records[position];
    if (record.result == result && record.ignore == 0) {
      lines += ReportLine(record.name, record.desired, record.actual);
      ++count;
    }
  }
  return lines;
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
  const std::string reference_path = Folder() + "/Brenmoor.cfg";
  const std::string definition_path = Folder() + "/Vantorel.cfg";
  const std::string status_path = Folder() + "/Brenmoor.txt";
  Place(reference_path, piece(0));
  Place(definition_path, piece(1));
  Place(status_path, piece(2));

  TextOutput messages;
  ComplianceCheck check(messages);
  check.reference_path = reference_path;
  check.definition_path = definition_path;
  check.StatusPath = status_path;
  check.RunCheck(kNow);
  TextOutput report;
  const int listed = WriteReport(check, report);
  const int status = ExitStatus(check, listed);

  // The table.
  HALVECOTE_REQUIRE(check.definitions_unreadable() == (piece(1) == nullptr));
  HALVECOTE_REQUIRE(check.loaded_count() >= 0 && check.loaded_count() <= MaxAttributes);
  int failing = 0;
  for (int position = 0; position < MaxAttributes; ++position) {
    const AttributeRecord& record = check.records[position];
    if (position >= check.loaded_count()) {
      HALVECOTE_REQUIRE(record.result == CheckResult::Compliant && record.name.empty());
      continue;
    }
    HALVECOTE_REQUIRE(record.index == position);
    if (record.ignore != 0) {
      HALVECOTE_REQUIRE(record.result == CheckResult::Compliant);
    }
    if (record.result != CheckResult::Compliant) {
      ++failing;
    }
    // Only the version rule tells newer from older.
    if (record.result == CheckResult::Newer) {
      HALVECOTE_REQUIRE(record.type == ValueType::VER);
    }
  }
  HALVECOTE_REQUIRE(check.NonCompliantCount == failing);

  // The report: nothing when all passed; else the header, then the Older rows, each line
  // rebuilt here from its record.
  int older = 0;
  const std::string older_rows = ExpectedSection(check, CheckResult::Older, older);
  std::string expected_report;
  if (failing > 0) {
    expected_report = kHeader + (older > 0 ? kOlderTitle + older_rows : std::string());
  }
  HALVECOTE_REQUIRE(report.text() == expected_report);
  HALVECOTE_REQUIRE(listed == older && listed <= MaxAttributes);
  for (const std::string& line : Lines(report.text())) {
    HALVECOTE_REQUIRE(line == kOlderTitle || (line.size() >= 85 && line.back() == '\n'));
  }
  HALVECOTE_REQUIRE(status == (check.definitions_unreadable() ? 66 : listed));
  HALVECOTE_REQUIRE(check.definitions_unreadable() ? report.text().empty() : true);

  // With the Newer rows asked for, the same report grows a second section at its end.
  check.ReportNewer = true;
  TextOutput both;
  HALVECOTE_REQUIRE(WriteReport(check, both) == listed);
  int newer = 0;
  const std::string newer_rows = ExpectedSection(check, CheckResult::Newer, newer);
  HALVECOTE_REQUIRE(both.text() ==
                    report.text() + (newer > 0 ? kNewerTitle + newer_rows : std::string()));

  // Messages are whole lines of the known kinds, in the order the files are read.
  int last_reader = 0;
  for (const std::string& line : Lines(messages.text())) {
    const int reader = ReaderOf(line);
    HALVECOTE_REQUIRE(reader >= last_reader && line.back() == '\n');
    last_reader = reader;
  }
  return 0;
}
