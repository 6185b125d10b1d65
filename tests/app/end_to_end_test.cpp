// End-to-end runs of the built program in a scratch folder, with the input files under
// their default names, comparing standard output and the exit status byte for byte. The same
// tests run against the Windows program under wine (see test_util.hpp).
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Json = nlohmann::ordered_json;
using test::DefaultFilePath;
using test::ProgramPath;
using test::ReadFile;
using test::RunProgram;
using test::ScopedTempDir;
using test::Staged;

// Compares a run's standard output, standard error and exit status with what was expected.
void ExpectRun(const test::ProgramResult& result, const std::string& out, const std::string& err,
               int status) {
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.status, status);
}

// The performance data of a plugin's first line, as the plugin guidelines lay it out:
// `label=value[uom];[warn];[crit];[min];[max]`, separated by spaces after the '|'. Each label
// with its fields, the value first; a malformed item fails the test.
std::map<std::string, std::vector<std::string>> PerformanceData(const std::string& output) {
  std::map<std::string, std::vector<std::string>> data;
  const std::string first = output.substr(0, output.find('\n'));
  const std::size_t bar = first.find(" | ");
  if (bar == std::string::npos) {
    ADD_FAILURE() << "no performance data in: " << first;
    return data;
  }
  std::size_t begin = bar + 3;
  while (begin < first.size()) {
    std::size_t end = first.find(' ', begin);
    end = end == std::string::npos ? first.size() : end;
    const std::string item = first.substr(begin, end - begin);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0) {
      ADD_FAILURE() << "malformed performance data item: " << item;
      return data;
    }
    std::vector<std::string> fields;
    for (std::size_t at = equals + 1;;) {
      const std::size_t semicolon = item.find(';', at);
      fields.push_back(item.substr(at, semicolon - at));
      if (semicolon == std::string::npos) {
        break;
      }
      at = semicolon + 1;
    }
    data[item.substr(0, equals)] = fields;
    begin = end + 1;
  }
  return data;
}

class ProgramTest : public ::testing::Test {
 protected:
  test::ProgramResult Run(const std::vector<std::string>& args = {},
                          const std::vector<std::string>& environment = {},
                          test::Output output = test::Output::kCaptured) {
    return RunProgram(dir_.path(), args, environment, output);
  }

  test::ProgramResult RunAt(const char* zone, std::int64_t now,
                            const std::vector<std::string>& args = {}) {
    return test::RunProgramAt(dir_.path(), args, zone, now);
  }

  void StageExamples() {
    for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
      dir_.Stage(name, ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/" + name));
    }
  }

  ScopedTempDir dir_;
};

using test::kHeader;
using test::kNewerTitle;
using test::kOlderTitle;
using test::Row;

// Runs that share one shape: stage the three files (a file left out is missing), run the
// program with the arguments, compare both outputs and the exit status.
TEST_F(ProgramTest, StagedFilesGiveTheirReport) {
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  const std::string kMark = "\xEF\xBB\xBF";
  const std::string missing = ": No such file or directory\n";
  // Sixty-three rows that all fail, the most a definition file holds.
  std::string full_definitions;
  std::string full_status;
  std::string full_rows;
  for (int i = 0; i < 63; ++i) {
    const std::string name = "Limit" + std::to_string(i);
    full_definitions += name + " INT " + std::to_string(i) + " 0\n";
    full_status += name + " : " + std::to_string(i + 1) + "\n";
    full_rows += Row(name, std::to_string(i), std::to_string(i + 1));
  }
  // A folder whose name has spaces and letters beyond ASCII, one of them (Ω) outside the
  // Windows ANSI code page.
  const std::string far_status = "dossier été Ω/Brenmoor.txt";
  // A status line of 1 MiB with its line feed, and its value, which is also a token of 1 MiB
  // less its first 12 bytes.
  const std::string mib_value((std::size_t{1} << 20) - 13, 'v');
  const std::string mib_line = "Payload   : " + mib_value;
  const std::string mib_token(std::size_t{1} << 20, 't');
  struct Case {
    const char* label;
    std::optional<std::string> references;
    std::optional<std::string> definitions;
    std::optional<std::string> status;
    std::string status_name;  // staged there; other than the default, it is the first argument
    std::vector<std::string> more_args;  // after the status path
    std::string out;
    std::string err;
    int exit_status;
  };
  const Case cases[] = {
      {"the bundled examples",
       ReadFile(examples + "Brenmoor.cfg"),
       ReadFile(examples + "Vantorel.cfg"),
       ReadFile(examples + "Brenmoor.txt"),
       "Brenmoor.txt",
       {},
       "Unknown Record: ProductLabel\n" + std::string(kHeader) + kOlderTitle +
           Row("ScannerEngineVersion", "1.1.24090.11", "1.1.24080.9") +
           Row("RealTimeShield", "On", "Off") + Row("QuarantinedItems", "10", "12"),
       "",
       3},
      {"a typical run lists the older engine",
       kMark + "EngineVersion 1.1.24090.11\r\nPlatformVersion 4.18.1\r\nVersion 1.421.0.0\r\n",
       "ScannerEngineVersion VER EngineVer 0\nPendingRestarts INT 2 0\n",
       "ScannerEngineVersion : 1.1.24080.9\r\nPendingRestarts : 1\r\n",
       "fresh.txt",
       {},
       std::string(kHeader) + kOlderTitle +
           Row("ScannerEngineVersion", "1.1.24090.11", "1.1.24080.9"),
       "",
       1},
      {"messages come in reader order before the report",
       "Colour 1\n",
       "Mode str Normal 0\n",
       "Stranger  : 1\nMode      : 1\n",
       "Brenmoor.txt",
       {},
       "Invalid Attribute Name: Colour\nUnsupported Type\nUnknown Record: Stranger\n" +
           std::string(kHeader) + kOlderTitle + Row("Mode", "Normal", "1"),
       "",
       1},
      {"every row compliant or ignored prints nothing",
       kMark + "Version 1.2\n",
       "Sig VER SignatureVer 0\nLimit INT 5 0\nSkipped STR x 1\n",
       "Sig       : 1.2.0\nLimit     : 5\n",
       "Brenmoor.txt",
       {},
       "",
       "",
       0},
      {"only newer rows: the header alone, and nothing counted",
       kMark + "Version 1.2\n",
       "Sig VER SignatureVer 0\nLimit INT 5 0\n",
       "Sig       : 1.3\nLimit     : 5\n",
       "Brenmoor.txt",
       {},
       kHeader,
       "",
       0},
      {"sixty-three failing rows",
       kMark + "Version 1\n",
       full_definitions,
       full_status,
       "Brenmoor.txt",
       {},
       std::string(kHeader) + kOlderTitle + full_rows,
       "",
       63},
      // Without definitions the status file is not looked for.
      {"no file at all",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Brenmoor.txt",
       {},
       "Error Reading Brenmoor.cfg\nError Reading Vantorel.cfg\n",
       "halvecote-check: {folder}Brenmoor.cfg" + missing + "halvecote-check: {folder}Vantorel.cfg" +
           missing,
       66},
      // Files written on Windows: CR LF line ends, a last line ending in CR alone, and ^Z
      // bytes, which a text-mode read there would take for the end of the file. Of CR CR LF
      // only the CR before the LF is a line end: the value keeps the other.
      {"Windows line ends and ^Z are read as data",
       kMark + "Version 1.2\r\n",
       "Mode STR Normal 0\r\nSig VER SignatureVer 0\r\nLimit INT 5 0\r\nLast STR x 0\r\n",
       "Mode      : Nor\x1Amal\r\nSig       : 1.2\r\n\x1A\r\nLast      : x\r\r\nLimit     : 9\r",
       "Brenmoor.txt",
       {},
       std::string(kHeader) + kOlderTitle + Row("Mode", "Normal", "Nor\x1Amal") +
           Row("Limit", "5", "9") + Row("Last", "x", "x\r"),
       "",
       3},
      // A line or a token of at most 1 MiB is read whole; one byte more and the file is not
      // used, none of its lines' messages printed.
      {"a status line of 1 MiB, its line feed counted, is one whole value",
       "",
       "Payload STR x 0\n",
       "Stranger  : 1\n" + mib_line + "\n",
       "Brenmoor.txt",
       {},
       "Unknown Record: Stranger\n" + std::string(kHeader) + kOlderTitle +
           Row("Payload", "x", mib_value),
       "",
       1},
      {"a status line one byte longer is no dump",
       "",
       "Payload STR x 0\n",
       "Stranger  : 1\n" + mib_line + "v\n",
       "Brenmoor.txt",
       {},
       "Status File Too Large: {folder}Brenmoor.txt\n",
       "",
       65},
      {"a status line one byte longer, in the plugin form",
       "",
       "Payload STR x 0\n",
       "Stranger  : 1\n" + mib_line + "v\r\n",
       "Brenmoor.txt",
       {"--format=nagios"},
       "HALVECOTE CRITICAL - status dump {folder}Brenmoor.txt holds a line longer than 1 MiB | "
       "older=U;;0;0;63 newer=U;0;;0;63 checked=U;;;0;63 policy_problems=0;;;0\n",
       "",
       2},
      {"a definition token of 1 MiB is whole",
       "",
       "Payload STR " + mib_token + " 0\n",
       "Payload   : x\n",
       "Brenmoor.txt",
       {},
       std::string(kHeader) + kOlderTitle + Row("Payload", mib_token, "x"),
       "",
       1},
      {"a definition token one byte longer",
       "",
       "Mode XXX On 0\nPayload STR " + mib_token + "t 0\n",
       "Mode      : On\n",
       "Brenmoor.txt",
       {},
       "Error Reading Vantorel.cfg\n",
       "halvecote-check: {folder}Vantorel.cfg: a token longer than 1 MiB\n",
       66},
      {"a reference token one byte longer: the check goes on",
       "Colour 1\nVersion " + mib_token + "t\n",
       "Mode STR On 0\nSig VER SignatureVer 0\n",
       "Mode      : Off\nSig       : 1.0\n",
       "Brenmoor.txt",
       {},
       "Error Reading Brenmoor.cfg\n" + std::string(kHeader) + kOlderTitle +
           Row("Mode", "On", "Off"),
       "halvecote-check: {folder}Brenmoor.cfg: a token longer than 1 MiB\n",
       1},
      // An unread status file would end the run with 66; a reference version beyond ASCII is
      // printed as given.
      {"the first argument may name a folder beyond ASCII",
       kMark + "Version 1.2\n",
       "Mode STR Normal 0\nSig VER SignatureVer 0\n",
       "Mode      : Normal\nSig       : 1.0\n",
       far_status,
       {"", "", "1.2-Ω"},
       std::string(kHeader) + kOlderTitle + Row("Sig", "1.2-Ω", "1.0"),
       "",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedTempDir dir;
    const std::pair<const char*, const std::optional<std::string>*> files[] = {
        {"Brenmoor.cfg", &c.references},
        {"Vantorel.cfg", &c.definitions},
        {c.status_name.c_str(), &c.status},
    };
    for (const auto& [name, content] : files) {
      if (*content) {
        dir.Stage(name, **content);
      }
    }
    std::vector<std::string> args;
    if (c.status_name != "Brenmoor.txt" || !c.more_args.empty()) {
      args.push_back(ProgramPath(dir.path(), c.status_name));
    }
    args.insert(args.end(), c.more_args.begin(), c.more_args.end());
    // "{folder}" in the expected texts stands for the case's folder as the program names it.
    const std::string folder = ProgramPath(dir.path(), "");
    auto expand = [&](std::string text) {
      for (std::size_t at = text.find("{folder}"); at != std::string::npos;
           at = text.find("{folder}", at + folder.size())) {
        text.replace(at, std::string_view("{folder}").size(), folder);
      }
      return text;
    };
    ExpectRun(RunProgram(dir.path(), args), expand(c.out), expand(c.err), c.exit_status);
  }
}

// Which reference each VER row ends up with, for each way of giving the arguments. The
// reference file offers 9.9.9 for both engines, 8.8.8 for the product, 7.7.7 for signatures.
TEST_F(ProgramTest, ArgumentsAndReferenceFileTakeTheirTurns) {
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "EngineVersion 9.9.9\nPlatformVersion 8.8.8\nVersion 7.7.7\n");
  dir_.Stage("Vantorel.cfg",
             "Engine VER EngineVer 0\nProduct VER ProductVer 0\nSignature VER SignatureVer 0\n"
             "NetEngine VER NISEngineVer 0\n");
  // Every actual version is 0, so every row with a non-empty reference is listed.
  dir_.Stage("Brenmoor.txt", "Engine    : 0\nProduct   : 0\nSignature : 0\nNetEngine : 0\n");
  auto row = [](const std::string& name, const std::string& desired) {
    return Row(name, desired, "0");
  };
  const std::string all_from_file = row("Engine", "9.9.9") + row("Product", "8.8.8") +
                                    row("Signature", "7.7.7") + row("NetEngine", "9.9.9");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string rows;
  };
  const std::string status = ProgramPath(dir_.path(), "Brenmoor.txt");
  const Case cases[] = {
      {"none", {}, all_from_file},
      {"engine given: the file's engine pair is ignored, the second engine stays empty",
       {status, "1.0"},
       row("Engine", "1.0") + row("Product", "8.8.8") + row("Signature", "7.7.7")},
      {"empty engine counts as not given", {status, ""}, all_from_file},
      {"the file's engine replaces a given second engine",
       {status, "", "", "", "5.5"},
       all_from_file},
      {"all four given; a sixth argument is ignored",
       {status, "1.1", "2.2", "3.3", "4.4", "extra"},
       row("Engine", "1.1") + row("Product", "2.2") + row("Signature", "3.3") +
           row("NetEngine", "4.4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + c.rows);
    const int listed = static_cast<int>(std::count(c.rows.begin(), c.rows.end(), '\n'));
    EXPECT_EQ(result.status, listed);
  }
}

// A status file that cannot be read leaves nothing to check: listing every row as
// non-compliant, or none, would say something false about the machine.
TEST_F(ProgramTest, UnreadableStatusFileChecksNothing) {
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1.0\n");
  dir_.Stage("Vantorel.cfg", "Mode STR Normal 0\n");
  dir_.Stage("folder", Staged::Folder());
  dir_.Stage("empty.txt", "");
  dir_.Stage("other.txt", "Colour    : red\n");
  const std::string missing = ProgramPath(dir_.path(), "missing.txt");
  const std::string folder = ProgramPath(dir_.path(), "folder");
  // The Windows runtime refuses to open a folder and Linux cannot read it; both say why alike,
  // rather than sending an administrator to check access rights.
  const char* const folder_reason = "Is a directory";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"the default status file is missing",
       {},
       "Error Reading " + ProgramPath(dir_.path(), "Brenmoor.txt") + "\n",
       "halvecote-check: " + ProgramPath(dir_.path(), "Brenmoor.txt") +
           ": No such file or directory\n",
       66},
      {"a missing status file",
       {missing},
       "Error Reading " + missing + "\n",
       "halvecote-check: " + missing + ": No such file or directory\n",
       66},
      {"a folder",
       {folder},
       "Error Reading " + folder + "\n",
       "halvecote-check: " + folder + ": " + folder_reason + "\n",
       66},
      {"an empty first argument",
       {""},
       "Error Reading \"\"\n",
       "halvecote-check: \"\": No such file or directory\n",
       66},
      // An empty dump opens, but says nothing about the machine: no row may fail for it.
      {"an empty status file",
       {ProgramPath(dir_.path(), "empty.txt")},
       "Status File Empty: " + ProgramPath(dir_.path(), "empty.txt") + "\n",
       "",
       65},
      // Nor does one whose lines name none of the policy's attributes, as another file would.
      {"a status file of no row's name",
       {ProgramPath(dir_.path(), "other.txt")},
       "Unknown Record: Colour\nStatus File Names No Attribute: " +
           ProgramPath(dir_.path(), "other.txt") + "\n",
       "",
       65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectRun(Run(c.args), c.out, c.err, c.status);
  }
}

// A D_T row that fails shows the moment it had to reach, in the program's own layout. The
// expected text is made with the C library's strftime from the clock around the run.
TEST_F(ProgramTest, FailingDateRowShowsItsThreshold) {
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1\n");
  dir_.Stage("Vantorel.cfg", "LastScan D_T -7 0\n");
  dir_.Stage("Brenmoor.txt", "LastScan  : 1/2/2020 3:04:05 PM\n");
  auto threshold_at = [](std::time_t now) {
    const std::time_t threshold = now - std::time_t{7} * 86400;
    std::tm utc{};
    gmtime_r(&threshold, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%m/%e/%Y %I:%M:%S %p", &utc);
    return std::string(32 - 8, ' ') + "LastScan " + std::string(25 - std::strlen(text), ' ') +
           text + " " + std::string(6, ' ') + "1/2/2020 3:04:05 PM\n";
  };
  const std::time_t before = std::time(nullptr);
  const test::ProgramResult result = Run({}, {"TZ=UTC"});
  const std::time_t after = std::time(nullptr);
  const std::string head = std::string(kHeader) + kOlderTitle;
  // The program read its clock at some second of the run, however many seconds that took.
  bool found = false;
  for (std::time_t now = before; now <= after && !found; ++now) {
    found = result.out == head + threshold_at(now);
  }
  EXPECT_TRUE(found) << result.out << "\nexpected, for a moment of the run:\n"
                     << head + threshold_at(before);
  EXPECT_EQ(result.status, 1);
}

// Date rows at a fixed moment in zones written the way the Windows runtime reads TZ (the C
// library of Linux reads them too): the thresholds shown and the decisions are the same on
// both platforms. Each zone's status times sit one second either side of a threshold, so a
// runtime that ignored the zone or its daylight saving would decide them differently.
TEST_F(ProgramTest, DateRowsFollowTheZoneAtAFixedMoment) {
  struct Case {
    const char* zone;
    std::int64_t now;
    std::string definitions;
    std::string status;
    std::string rows;
  };
  const Case cases[] = {
      // 2026-03-15 12:00 UTC, 8 AM daylight time; daylight saving began on March 8 at 2 AM
      // and ends on November 1.
      {"EST5EDT", 1773576000,
       "SpringAfter D_T -7 0\nSpringBefore D_T -8 0\nSummer D_T 120 0\nAutumn D_T 240 0\n",
       "SpringAfter  : 3/8/2026 7:59:59 AM\n"
       "SpringBefore : 3/7/2026 7:00:00 AM\n"
       "Summer       : 7/13/2026 8:00:00 AM\n"
       "Autumn       : 11/10/2026 6:59:59 AM\n",
       Row("SpringAfter", "03/ 8/2026 08:00:00 AM", "3/8/2026 7:59:59 AM") +
           Row("Autumn", "11/10/2026 07:00:00 AM", "11/10/2026 6:59:59 AM")},
      // 2026-12-09 15:00 UTC, midnight in Tokyo: the local date is a day ahead.
      {"JST-9", 1796828400, "Today D_T 0 0\nWeek D_T -7 0\n",
       "Today     : 12/9/2026 11:59:59 PM\n"
       "Week      : 12/3/2026 12:00:00 AM\n",
       Row("Today", "12/10/2026 12:00:00 AM", "12/9/2026 11:59:59 PM")},
      // An offset with minutes: 2026-03-15 12:00 UTC is 5:30 PM.
      {"IST-5:30", 1773576000, "Yesterday D_T -1 0\nEarlier D_T -2 0\n",
       "Yesterday : 3/14/2026 5:29:59 PM\n"
       "Earlier   : 3/13/2026 5:30:00 PM\n",
       Row("Yesterday", "03/14/2026 05:30:00 PM", "3/14/2026 5:29:59 PM")},
  };
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    dir_.Stage("Vantorel.cfg", c.definitions);
    dir_.Stage("Brenmoor.txt", c.status);
    const test::ProgramResult result = RunAt(c.zone, c.now);
    EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + c.rows);
    EXPECT_EQ(result.status, std::count(c.rows.begin(), c.rows.end(), '\n'));
  }
}

// The hours that the clocks pass twice or skip, read the same whatever rows come first: each
// case runs alone, after a winter row and after a summer row, all of which pass. A time passed
// twice is its first instant, a skipped one reads with the offset from before the change; each
// threshold below sits between the two readings a runtime might pick. New York runs on both
// platforms (the Windows runtime knows its rules as EST5EDT); London only where TZ can name
// the zone database.
TEST_F(ProgramTest, RepeatedAndSkippedHoursReadTheSameAfterAnyRow) {
  struct Case {
    const char* zone;
    const char* windows_form;
    std::int64_t now;
    std::string definitions;
    std::string status;
    std::string rows;
  };
  const Case cases[] = {
      // 2026-07-01 06:00 UTC; 123 days on is November 1, 1:00 EST, the second 1:00 of that
      // night. 1:30 is first read at 1:30 EDT, half an hour before.
      {"America/New_York", "EST5EDT", 1782885600, "When D_T 123 0\n",
       "When : 11/1/2026 1:30:00 AM\n",
       Row("When", "11/ 1/2026 01:00:00 AM", "11/1/2026 1:30:00 AM")},
      // 2026-07-01 07:00 UTC: March 8, 3:00 EDT, the moment the clocks jumped from 2:00 EST.
      // 2:10 reads as EST, so as 3:10 EDT; a day and half a year back, far from a change.
      {"America/New_York", "EST5EDT", 1782889200,
       "Skipped D_T -115 0\nBefore D_T -115 0\nSummer D_T -1 0\nWinter D_T -167 0\n",
       "Skipped : 3/8/2026 2:10:00 AM\n"
       "Before  : 3/8/2026 1:59:59 AM\n"
       "Summer  : 6/30/2026 2:59:59 AM\n"
       "Winter  : 1/15/2026 2:00:00 AM\n",
       Row("Before", "03/ 8/2026 03:00:00 AM", "3/8/2026 1:59:59 AM") +
           Row("Summer", "06/30/2026 03:00:00 AM", "6/30/2026 2:59:59 AM")},
      // The ends of the range: midnight EST on 1970-01-01 is 05:00 UTC, and the last local
      // time is 3000-12-31 6:59:59 PM EST; a minute past 7 PM has none, and fails.
      {"America/New_York", "EST5EDT", 1782882000, "Epoch D_T -20635 0\nBefore D_T -20635 0\n",
       "Epoch  : 1/1/1970 12:00:00 AM\n"
       "Before : 12/31/1969 11:59:59 PM\n",
       Row("Before", "01/ 1/1970 12:00:00 AM", "12/31/1969 11:59:59 PM")},
      {"America/New_York", "EST5EDT", 1782950399, "Last D_T 355929 0\nBeyond D_T 355929 0\n",
       "Last   : 12/31/3000 6:59:59 PM\n"
       "Beyond : 12/31/3000 7:01:00 PM\n",
       Row("Beyond", "12/31/3000 06:59:59 PM", "12/31/3000 7:01:00 PM")},
      // 2026-07-01 01:00 UTC: October 25, 1:00 GMT, the second 1:00 of that night, and March
      // 29, 2:00 BST, the moment the clocks jumped from 1:00 GMT.
      {"Europe/London", nullptr, 1782867600,
       "Autumn D_T 116 0\nSpring D_T -94 0\nBefore D_T -94 0\n",
       "Autumn : 10/25/2026 1:30:00 AM\n"
       "Spring : 3/29/2026 1:10:00 AM\n"
       "Before : 3/29/2026 12:59:59 AM\n",
       Row("Autumn", "10/25/2026 01:00:00 AM", "10/25/2026 1:30:00 AM") +
           Row("Before", "03/29/2026 02:00:00 AM", "3/29/2026 12:59:59 AM")},
  };
  struct Earlier {
    const char* season;
    std::string definition;
    std::string status;
  };
  const Earlier earlier_rows[] = {
      {"alone", "", ""},
      {"after winter", "Earlier D_T -3650 0\n", "Earlier : 1/1/2026 12:00:00 PM\n"},
      {"after summer", "Earlier D_T -3650 0\n", "Earlier : 7/1/2026 12:00:00 PM\n"},
  };
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1\n");
  for (const Case& c : cases) {
    const char* zone = test::ProgramZone(c.zone, c.windows_form);
    if (zone == nullptr) {
      continue;
    }
    for (const Earlier& earlier : earlier_rows) {
      SCOPED_TRACE(std::string(zone) + " at " + std::to_string(c.now) + ", " + earlier.season);
      dir_.Stage("Vantorel.cfg", earlier.definition + c.definitions);
      dir_.Stage("Brenmoor.txt", earlier.status + c.status);
      const test::ProgramResult result = RunAt(zone, c.now);
      EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + c.rows);
      EXPECT_EQ(result.status, std::count(c.rows.begin(), c.rows.end(), '\n'));
    }
  }
}

// Text in UTF-16 as iconv writes it, with the byte order mark that Windows tools put first
// (iconv writes none when told the byte order).
std::string Utf16File(const ScopedTempDir& dir, const std::string& utf8, bool big_endian) {
  const std::string source = dir.Stage(".utf8", utf8);
  const test::ProgramResult converted = test::RunCommand(
      dir.path(),
      {HALVECOTE_ICONV, "-f", "UTF-8", "-t", big_endian ? "UTF-16BE" : "UTF-16LE", source}, {});
  EXPECT_EQ(converted.status, 0) << converted.err;
  std::filesystem::remove(source);
  return (big_endian ? "\xFE\xFF" : "\xFF\xFE") + converted.out;
}

// `text` with every line ending in CR LF, or in LF alone.
std::string WithLineEnds(const std::string& text, bool crlf) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n' && !lines.empty() && lines.back() == '\r') {
      lines.pop_back();
    }
    lines += c == '\n' && crlf ? "\r\n" : std::string(1, c);
  }
  return lines;
}

// Windows PowerShell writes what is redirected to a file in UTF-16 with a byte order mark,
// and other tools write either byte order: any of the three files in UTF-16 gives the report
// that the same text in UTF-8 gives.
TEST_F(ProgramTest, Utf16FilesReadAsTheirUtf8Text) {
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  // The example reference file starts with a UTF-8 byte order mark, which becomes a second
  // mark after the UTF-16 one. The examples come with CR LF line ends.
  const std::string references = ReadFile(examples + "Brenmoor.cfg");
  const std::string definitions = ReadFile(examples + "Vantorel.cfg") +
                                  "Owner STR Zo\xC3\xAB 0\n"
                                  "Shield STR \xF0\x9F\x9B\xA1 0\n"
                                  "Tag STR \xC3\xA9\xC3\xA9 0\n";
  // "Tag : éé" has 8 characters but 10 bytes in UTF-8: a record by the length rule, which
  // counts the bytes of the UTF-8 text.
  const std::string status = ReadFile(examples + "Brenmoor.txt") +
                             "Owner : Zo\xC3\xA9\n"
                             "Shield : \xF0\x9F\x9B\xA1\n"
                             "Tag : \xC3\xA9\xC3\xA9\n";
  const std::string expected =
      "Unknown Record: ProductLabel\n" + std::string(kHeader) + kOlderTitle +
      Row("ScannerEngineVersion", "1.1.24090.11", "1.1.24080.9") +
      Row("RealTimeShield", "On", "Off") + Row("QuarantinedItems", "10", "12") +
      // Printed as UTF-8, and aligned by bytes like every other text.
      "                           Owner                      Zo\xC3\xAB                      "
      "Zo\xC3\xA9\n";

  dir_.Stage("Brenmoor.cfg", references);
  dir_.Stage("Vantorel.cfg", definitions);
  dir_.Stage("Brenmoor.txt", status);
  const test::ProgramResult utf8 = Run();
  ASSERT_EQ(utf8.out, expected);
  ASSERT_EQ(utf8.status, 4);

  enum Which { kReferences = 1, kDefinitions = 2, kStatus = 4 };
  struct Case {
    int files;  // which files are in UTF-16
    bool big_endian;
    bool crlf;
  };
  const Case cases[] = {
      {kStatus, false, false},
      {kStatus, false, true},
      {kStatus, true, false},
      {kStatus, true, true},
      {kDefinitions, false, true},
      {kDefinitions, true, false},
      {kReferences, false, true},
      {kReferences, true, false},
      {kReferences | kDefinitions | kStatus, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string((c.files & kReferences) != 0 ? "references " : "") +
                 ((c.files & kDefinitions) != 0 ? "definitions " : "") +
                 ((c.files & kStatus) != 0 ? "status " : "") + "in UTF-16" +
                 (c.big_endian ? "BE" : "LE") + (c.crlf ? " with CR LF" : ""));
    auto encode = [&](int file, const std::string& text) {
      const std::string lines = WithLineEnds(text, c.crlf);
      return (c.files & file) != 0 ? Utf16File(dir_, lines, c.big_endian) : lines;
    };
    dir_.Stage("Brenmoor.cfg", encode(kReferences, references));
    dir_.Stage("Vantorel.cfg", encode(kDefinitions, definitions));
    dir_.Stage("Brenmoor.txt", encode(kStatus, status));
    const test::ProgramResult result = Run();
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 4);
  }
}

// Options stand anywhere, as monitoring commands write them; an unknown one reads no file.
TEST_F(ProgramTest, OptionsThroughTheCommandLine) {
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1.2\n");
  dir_.Stage("Vantorel.cfg", "Sig VER SignatureVer 0\nMode STR Normal 0\n");
  dir_.Stage("Brenmoor.txt", "Sig       : 1.3\nMode      : Off\n");
  // Beside the default status file, one whose name looks like an option, in the working
  // folder; it makes every row compliant.
  dir_.Stage("-status.txt", "Sig       : 1.2\nMode      : Normal\n");
  const std::string usage = UsageText(test::kWindowsProgram ? "C:\\Halvecote\\" : kDataFolder);
  const std::string report = kHeader + std::string(kOlderTitle) + Row("Mode", "Normal", "Off");
  const std::string newer = std::string(kNewerTitle) + Row("Sig", "1.2", "1.3");
  auto unknown = [](const std::string& option) {
    return "halvecote-check: unknown option '" + option + "' (see halvecote-check --help)\n";
  };
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"no option", {}, report, "", 1},
      {"--help", {"--help"}, usage, "", 0},
      {"-h", {"-h"}, usage, "", 0},
      // The Windows habit beside "/?"; it names no file on any system.
      {"-?", {"-?"}, usage, "", 0},
      {"-? after the status path", {ProgramPath(dir_.path(), "Brenmoor.txt"), "-?"}, usage, "", 0},
      {"--help among other options", {"--report-newer", "--help"}, usage, "", 0},
      {"--version", {"--version"}, "halvecote-check " + std::string(kVersion) + "\n", "", 0},
      {"-V", {"-V"}, "halvecote-check " + std::string(kVersion) + "\n", "", 0},
      // Newer rows are listed but not counted.
      {"--report-newer", {"--report-newer"}, report + newer, "", 1},
      {"an unknown option", {"--x"}, "", unknown("--x"), 64},
      {"an unknown option after a known one", {"--report-newer", "-v"}, "", unknown("-v"), 64},
      {"a path that begins with '-' is an option", {"-status.txt"}, "", unknown("-status.txt"), 64},
      {"after --, it is the status path", {"--", "-status.txt"}, "", "", 0},
      {"after --, --help is a path",
       {"--report-newer", "--", "--help"},
       "Error Reading --help\n",
       "halvecote-check: --help: No such file or directory\n",
       66},
      {"after the status path, an option is still an option",
       {ProgramPath(dir_.path(), "Brenmoor.txt"), "--help"},
       usage,
       "",
       0},
      {"between the status path and a reference version",
       {ProgramPath(dir_.path(), "Brenmoor.txt"), "--report-newer", "1.0"},
       report + newer,
       "",
       1},
      {"a reference version after the options",
       {"--report-newer", ProgramPath(dir_.path(), "Brenmoor.txt"), "1.0", "1.3", "1.3"},
       report,
       "",
       1},
      // On Windows "/?" asks for help too; elsewhere it is a path like any other.
      {"/?",
       {"/?"},
       test::kWindowsProgram ? usage : "Error Reading /?\n",
       test::kWindowsProgram ? "" : "halvecote-check: /?: No such file or directory\n",
       test::kWindowsProgram ? 0 : 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectRun(Run(c.args), c.out, c.err, c.status);
  }
}

// --check-definitions reads the definition and reference version files where a check would,
// with the arguments' references, and no status file.
TEST_F(ProgramTest, CheckDefinitionsReportsTheFilesProblems) {
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  const std::string missing = ": No such file or directory\n";
  const std::string flag_problem =
      "Vantorel.cfg:2: Mode: 'yes' is no ignore flag (0 or 1): it reads as 0, so the row is "
      "checked\n";
  std::string sixty_four_rows;
  for (int i = 0; i < 64; ++i) {
    sixty_four_rows += "R" + std::to_string(i) + " INT 1 0\n";
  }
  struct Case {
    const char* label;
    std::optional<std::string> references;
    std::optional<std::string> definitions;
    std::string folder;  // a subfolder to stage the files in, which --data-dir names; or none
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_status;
  };
  const Case cases[] = {
      {"the bundled examples",
       ReadFile(examples + "Brenmoor.cfg"),
       ReadFile(examples + "Vantorel.cfg"),
       "",
       {"--check-definitions"},
       "no problems found\n",
       "",
       0},
      {"a problem in each file",
       "\xEF\xBB\xBFVersion 1.2\r\nEngineVer 1.1\r\n",
       "Sig VER SignatureVer 0\nMode STR Normal yes\n",
       "",
       {"--check-definitions"},
       flag_problem +
           "Brenmoor.cfg:2: EngineVer: 'EngineVer' is no key but a name for VER rows; the key "
           "EngineVersion gives EngineVer: the pair is ignored\n"
           "2 problems in Vantorel.cfg, Brenmoor.cfg\n",
       "",
       65},
      {"the references of the arguments, after a status path that is not read",
       "Version 1.2\n",
       "Prod VER ProductVer 0\n",
       "",
       {"no-such-status.txt", "", "4.18.1", "--check-definitions"},
       "no problems found\n",
       "",
       0},
      {"a reference the arguments leave empty",
       "Version 1.2\n",
       "Prod VER ProductVer 0\n",
       "",
       {"--check-definitions"},
       "Vantorel.cfg:1: Prod: 'ProductVer' names a reference version that neither "
       "Brenmoor.cfg nor the arguments give: the row is compared with version 0, so no version "
       "fails it\n1 problem in Vantorel.cfg\n",
       "",
       65},
      {"the files of --data-dir",
       "Version 1.2\n",
       "Sig VER SignatureVer 0\nMode STR Normal yes\n",
       "policy",
       {"--check-definitions", "--data-dir={folder}policy"},
       flag_problem + "1 problem in Vantorel.cfg\n",
       "",
       65},
      {"no definition file",
       "Version 1.2\n",
       std::nullopt,
       "",
       {"--check-definitions"},
       "",
       "halvecote-check: {folder}Vantorel.cfg" + missing,
       66},
      {"no reference file",
       std::nullopt,
       "Mode STR Normal 0\n",
       "",
       {"--check-definitions"},
       "",
       "halvecote-check: {folder}Brenmoor.cfg" + missing,
       66},
      {"a token longer than 1 MiB past the last row a check reads",
       "Version 1.2\n",
       sixty_four_rows + "Long STR " + std::string((std::size_t{1} << 20) + 1, 'l') + " 0\n",
       "",
       {"--check-definitions"},
       "",
       "halvecote-check: {folder}Vantorel.cfg: a token longer than 1 MiB\n",
       66},
      {"no plugin form",
       "Version 1.2\n",
       "Mode STR Normal 0\n",
       "",
       {"--check-definitions", "--format=nagios"},
       "HALVECOTE UNKNOWN - option '--check-definitions' has no nagios form: use text or json "
       "(see halvecote-check --help)\n",
       "",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedTempDir dir;
    const std::string prefix = c.folder.empty() ? "" : c.folder + "/";
    if (c.references) {
      dir.Stage(prefix + "Brenmoor.cfg", *c.references);
    }
    if (c.definitions) {
      dir.Stage(prefix + "Vantorel.cfg", *c.definitions);
    }
    // "{folder}" stands for the case's folder as the program names it.
    const std::string folder = ProgramPath(dir.path(), "");
    auto expand = [&](std::string text) {
      const std::size_t at = text.find("{folder}");
      if (at != std::string::npos) {
        text.replace(at, std::string_view("{folder}").size(), folder);
      }
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(expand(arg));
    }
    ExpectRun(RunProgram(dir.path(), args), c.out, expand(c.err), c.exit_status);
  }
}

// The JSON form holds the same problems as the text form, with their count and the files.
TEST_F(ProgramTest, CheckDefinitionsAsJson) {
  dir_.Stage("Brenmoor.cfg", "Version 1.2\nVersion 1.3\n");
  dir_.Stage("Vantorel.cfg", "Mode STR Normal 0\n\nMax INT ten 0\n");
  const test::ProgramResult text = Run({"--check-definitions"});
  const test::ProgramResult json = Run({"--format=json", "--check-definitions"});
  EXPECT_EQ(text.status, 65);
  EXPECT_EQ(json.status, 65);
  EXPECT_EQ(json.err, "");
  const Json report = Json::parse(json.out);
  ASSERT_EQ(report["problems"].size(), 2U);
  // Each problem as the text form's line, then its summary.
  std::string lines;
  for (const Json& problem : report["problems"]) {
    lines += problem["file"].get<std::string>() + ":" + std::to_string(problem["line"].get<int>()) +
             ": " + problem["name"].get<std::string>() + ": " +
             problem["problem"].get<std::string>() + "\n";
  }
  EXPECT_EQ(lines + "2 problems in Vantorel.cfg, Brenmoor.cfg\n", text.out);
  EXPECT_EQ(report["problems"][0]["line"], 3);
  EXPECT_EQ(report["count"], 2);
  EXPECT_EQ(report["files"]["definitions"]["path"], ProgramPath(dir_.path(), "") + "Vantorel.cfg");
  EXPECT_EQ(report["files"]["definitions"]["read"], true);
  EXPECT_EQ(report["files"]["definitions"]["problems"], 1);
  EXPECT_EQ(report["files"]["references"]["error"], nullptr);
  EXPECT_EQ(report["exit_status"], 65);

  std::filesystem::remove(DefaultFilePath(dir_.path(), "Brenmoor.cfg"));
  const Json unread = Json::parse(Run({"--check-definitions", "--format=json"}).out);
  EXPECT_EQ(unread["problems"], Json::array());
  EXPECT_EQ(unread["files"]["references"]["read"], false);
  EXPECT_EQ(unread["files"]["references"]["error"], "No such file or directory");
  EXPECT_EQ(unread["exit_status"], 66);
}

// Whoever besides the administrators may write the policy's files or their folder can make
// every check pass: --check-definitions names each as a problem, a check says it in JSON and
// in the metrics and counts it among the policy's problems, and the text report stays as it
// was; standard error names who may write it and the command that stops them. Wine makes a file's
// DACL from its Linux mode and owner: the owner (the wine user, or for another user's file
// Anonymous, S-1-5-7), SYSTEM and Everyone for the bits of others; a file's group gets no entry, so
// a group that may write is no problem there.
TEST_F(ProgramTest, SaysWhoBesidesTheAdministratorsMayWriteThePolicy) {
  constexpr uid_t kOtherUser = 65534;
  enum Target { kDefinitions, kReferences, kFolder };
  struct Case {
    const char* label;
    Target target;
    mode_t mode;
    bool other_owner;  // the target belongs to kOtherUser (only root can give it away)
    bool native;       // others may write it: the Linux program's answer
    bool wine;         // the Windows program's answer under wine
    // Who the Linux program names, "%g" standing for the test's group, and the command it
    // gives; who the Windows program names under wine, and the SID whose entry it removes.
    const char* native_who;
    const char* native_mend;
    const char* wine_who;
    const char* wine_sid;
  };
  const Case cases[] = {
      {"0644, owned by the running user", kDefinitions, 0644, false, false, false, "", "", "", ""},
      {"a definition file its group may write", kDefinitions, 0664, false, true, false,
       "group %g (mode 0664)", "chmod go-w", "", ""},
      {"a reference file anyone may write", kReferences, 0646, false, true, true,
       "every user (mode 0646)", "chmod go-w", "Everyone", "S-1-1-0"},
      {"a folder its group may write", kFolder, 0775, false, true, false, "group %g (mode 0775)",
       "chmod go-w", "", ""},
      {"a folder anyone may write", kFolder, 0777, false, true, true,
       "group %g and every user (mode 0777)", "chmod go-w", "Everyone", "S-1-1-0"},
      {"a definition file of another user", kDefinitions, 0644, true, true, true,
       "its owner nobody (uid 65534) (mode 0644)", "chown root:", "NT AUTHORITY\\ANONYMOUS LOGON",
       "S-1-5-7"},
      {"a folder of another user", kFolder, 0755, true, true, true,
       "its owner nobody (uid 65534) (mode 0755)", "chown root:", "NT AUTHORITY\\ANONYMOUS LOGON",
       "S-1-5-7"},
  };
  const group* own_group = getgrgid(getegid());
  const std::string group_text =
      (own_group != nullptr ? std::string(own_group->gr_name) + " " : "") + "(gid " +
      std::to_string(getegid()) + ")";
  const std::string folder =
      ProgramPath(dir_.path(), "").substr(0, ProgramPath(dir_.path(), "").size() - 1);
  const std::string file_problem =
      ": the file can be written by users other than the administrators: any of them can change "
      "what every check decides\n";
  const std::string folder_problem =
      ": its folder can be written by users other than the administrators: any of them can "
      "replace the files in it and change what every check decides\n";
  dir_.Stage("Vantorel.cfg", "Mode STR Normal 0\n");
  dir_.Stage("Brenmoor.cfg", "Version 1.2\n");
  dir_.Stage("Brenmoor.txt", "Mode : Off\n");
  const std::string clean_text = Run().out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.other_owner && geteuid() != 0) {
      std::cout << "skipped without root: " << c.label << "\n";
      continue;
    }
    const std::string target = c.target == kFolder ? dir_.path()
                               : c.target == kDefinitions
                                   ? DefaultFilePath(dir_.path(), "Vantorel.cfg")
                                   : DefaultFilePath(dir_.path(), "Brenmoor.cfg");
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    }
    const bool writable = test::kWindowsProgram ? c.wine : c.native;
    std::string problems;
    std::size_t count = writable ? 1 : 0;
    if (writable && c.target == kFolder && test::kWindowsProgram) {
      // Wine gives a link its target's permissions: C:\Halvecote, a link to the test's
      // folder, is then a link on the way that others may change, too.
      problems = "Vantorel.cfg: " + folder +
                 ": a link on its path can be replaced by users other than the administrators: "
                 "any of them can point it elsewhere and change what every check decides\n";
      count = 2;
    }
    if (writable && c.target == kDefinitions) {
      problems = "Vantorel.cfg: " + ProgramPath(dir_.path(), "Vantorel.cfg") + file_problem;
    } else if (writable && c.target == kFolder) {
      problems += "Vantorel.cfg: " + folder + folder_problem;
    } else if (writable) {
      problems = "Brenmoor.cfg: " + ProgramPath(dir_.path(), "Brenmoor.cfg") + file_problem;
    }
    // Standard error names the target, who may write it and how to stop them, in every form
    // but the plugin's, and the plugin's long output says the same.
    const std::string shown = c.target == kFolder        ? folder
                              : c.target == kDefinitions ? ProgramPath(dir_.path(), "Vantorel.cfg")
                                                         : ProgramPath(dir_.path(), "Brenmoor.cfg");
    std::string who;
    std::string mend;
    if (test::kWindowsProgram) {
      who = c.wine_who;
      const std::string inherited = c.target == kFolder ? "(OI)(CI)" : "";
      mend = "icacls \"" + shown + "\" /inheritance:r /remove:g \"*" + c.wine_sid +
             "\" /grant:r \"*S-1-5-32-544:" + inherited + "F\" \"*S-1-5-18:" + inherited +
             "F\" \"*S-1-5-32-545:" + inherited + "RX\"";
    } else {
      who = c.native_who;
      if (const std::size_t at = who.find("%g"); at != std::string::npos) {
        who.replace(at, 2, group_text);
      }
      mend = std::string(c.native_mend) + " " + shown;
    }
    std::string err;
    if (writable && c.target == kFolder && test::kWindowsProgram) {
      // The link, C:\Halvecote, is a reparse point with the folder's permissions.
      err = "halvecote-check: " + folder + ": " + who +
            " may change it; to take that away: icacls \"" + folder +
            "\" /L /inheritance:r /remove:g \"*" + c.wine_sid +
            "\" /grant:r \"*S-1-5-32-544:F\" \"*S-1-5-18:F\" \"*S-1-5-32-545:RX\"\n";
    }
    if (writable) {
      err += "halvecote-check: " + shown + ": " + who +
             " may change it; to take that away: " + mend + "\n";
    }
    const test::ProgramResult definitions_check = Run({"--check-definitions"});
    ExpectRun(definitions_check,
              writable ? problems + std::to_string(count) +
                             (count == 1 ? " problem in " : " problems in ") +
                             problems.substr(0, problems.find(':')) + "\n"
                       : "no problems found\n",
              err, writable ? 65 : 0);

    const test::ProgramResult json = Run({"--format=json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, err);
    const Json report = Json::parse(json.out);
    const Json& files = report.at("files");
    EXPECT_EQ(files.at("definitions").at("writable_by_others"),
              writable && c.target != kReferences);
    EXPECT_EQ(files.at("references").at("writable_by_others"),
              writable && c.target != kDefinitions);
    EXPECT_FALSE(files.at("status").contains("writable_by_others"));
    const Json& listed = report.at("policy_problems");
    ASSERT_EQ(listed.size(), count) << listed;
    if (writable) {
      std::string lines;
      for (const Json& problem : listed) {
        lines += problem.at("file").get<std::string>() + ": " +
                 problem.at("name").get<std::string>() + ": " +
                 problem.at("problem").get<std::string>() + "\n";
        EXPECT_EQ(problem.at("line"), nullptr);
      }
      EXPECT_EQ(lines, problems);
      const Json& last = listed.back();
      EXPECT_EQ(last.at("who"), who);
      EXPECT_EQ(last.at("mend"), mend);
      const Json& access =
          files.at(c.target == kReferences ? "references" : "definitions").at("write_access");
      ASSERT_FALSE(access.empty());
      EXPECT_EQ(access.back(), Json({{"path", shown}, {"who", who}, {"mend", mend}}));
    } else {
      EXPECT_FALSE(files.at("definitions").contains("write_access"));
    }
    const test::ProgramResult prometheus = Run({"--format=prometheus"});
    EXPECT_EQ(prometheus.err, err);
    const std::string& metrics = prometheus.out;
    EXPECT_NE(metrics.find(std::string("\nhalvecote_policy_writable_by_others ") +
                           (writable ? "1" : "0") + "\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\nhalvecote_policy_problems " + std::to_string(count) + "\n"),
              std::string::npos)
        << metrics;
    ExpectRun(Run(), clean_text, err, 1);

    // A compliant machine is no OK while others may write the policy it was checked against.
    dir_.Stage("Brenmoor.txt", "Mode : Normal\n");
    const test::ProgramResult plugin = Run({"--format=nagios"});
    dir_.Stage("Brenmoor.txt", "Mode : Off\n");
    EXPECT_EQ(plugin.status, writable ? 1 : 0) << plugin.out;
    EXPECT_EQ(plugin.out.substr(0, plugin.out.find(" | ")),
              writable
                  ? "HALVECOTE WARNING - 0 older, 0 newer of 1 checked; " + std::to_string(count) +
                        (count == 1 ? " policy problem" : " policy problems")
                  : "HALVECOTE OK - 0 older, 0 newer of 1 checked");
    EXPECT_EQ(plugin.err, "");
    if (writable) {
      const std::string plugin_line =
          "\npolicy: " + shown + ": " + who + " may change it; to take that away: " + mend + "\n";
      EXPECT_NE(plugin.out.find(plugin_line), std::string::npos) << plugin.out;
    }

    // Back to the first case's files, for the next.
    ASSERT_EQ(chmod(target.c_str(), c.target == kFolder ? 0700 : 0644), 0);
    if (c.other_owner) {
      ASSERT_EQ(chown(target.c_str(), geteuid(), getegid()), 0);
    }
  }
}

// A report that never arrived must not pass for a clean machine: an output that cannot be
// written fails the run, whatever the check found.
TEST_F(ProgramTest, OutputThatCannotBeWrittenFailsTheRun) {
  dir_.Stage("Brenmoor.cfg",
             "\xEF\xBB\xBF"
             "Version 1.2\n");
  dir_.Stage("Vantorel.cfg", "Mode STR Normal 0\n");
  dir_.Stage("Brenmoor.txt", "Mode      : Off\n");
  dir_.Stage("clean.txt", "Mode      : Normal\n");
  const std::string full = "halvecote-check: standard output: No space left on device\n";
  const std::string closed = "halvecote-check: standard output: Bad file descriptor\n";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    test::Output output;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"a full disk", {}, test::Output::kFull, full, 74},
      {"a full disk, --version", {"--version"}, test::Output::kFull, full, 74},
      {"a closed standard output", {}, test::Output::kClosed, closed, 74},
      {"a closed standard output, --help", {"--help"}, test::Output::kClosed, closed, 74},
      {"an unreadable status file, then a full disk",
       {ProgramPath(dir_.path(), "missing.txt")},
       test::Output::kFull,
       "halvecote-check: " + ProgramPath(dir_.path(), "missing.txt") +
           ": No such file or directory\n" + full,
       74},
      // Nothing to write, nothing lost.
      {"a clean machine and a full disk",
       {ProgramPath(dir_.path(), "clean.txt")},
       test::Output::kFull,
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult result = Run(c.args, {}, c.output);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }

  // A reader that went away ends a Linux program by SIGPIPE, as it ends every other one in a
  // pipeline; Windows has no such signal and the write fails.
  const test::ProgramResult piped = Run({}, {}, test::Output::kBrokenPipe);
  if (test::kWindowsProgram) {
    EXPECT_EQ(piped.err, "halvecote-check: standard output: Broken pipe\n");
    EXPECT_EQ(piped.status, 74);
  } else {
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.signal, SIGPIPE);
  }
}

// The JSON report of the examples from the program itself: every row as the check decided
// it, its host name, its moment and the local offsets of the moments from the system it runs
// on, and a tool reads the whole of standard output as one object.
TEST_F(ProgramTest, JsonRunOnTheExamples) {
  StageExamples();
  // 2026-12-13 09:05:03 UTC, 04:05:03 in New York.
  const test::ProgramResult result = RunAt("EST5EDT", 1797152703, {"--format=json"});
  EXPECT_EQ(result.status, 3);
  ASSERT_TRUE(result.out.ends_with('\n'));
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
  const Json report = Json::parse(result.out);
  EXPECT_EQ(report.at("host"), test::ExpectedHostName());
  // A single check speaks for the machine it runs on.
  EXPECT_EQ(report.at("machine"), test::ExpectedHostName());
  EXPECT_EQ(report.at("checked_at"), "2026-12-13T09:05:03Z");
  // The policy that judged the record, by what sha256sum says of the files on the disk.
  EXPECT_EQ(report.at("policy"),
            Json({{"definitions_sha256", test::Sha256sumOfFile(dir_.path() + "/Vantorel.cfg")},
                  {"references_sha256", test::Sha256sumOfFile(dir_.path() + "/Brenmoor.cfg")}}));
  // The path as the program names it, which on Windows has backslashes to escape.
  EXPECT_EQ(report.at("files").at("status").at("path"), ProgramPath(dir_.path(), "Brenmoor.txt"));
  EXPECT_EQ(report.at("files").at("status").at("read"), true);
  EXPECT_EQ(report.at("messages"), Json::parse(R"(["Unknown Record: ProductLabel"])"));
  EXPECT_EQ(report.at("references"),
            Json::parse(R"({"EngineVer": "1.1.24090.11", "ProductVer": "4.18.24090.11",
                            "SignatureVer": "1.421.512.0", "NISEngineVer": "1.1.24090.11"})"));
  // Every row of the examples as the check decided it; ordered objects compare their members
  // in order, so a member out of place fails.
  EXPECT_EQ(report.at("attributes"), Json::parse(R"([
      {"name": "ScannerEngineVersion", "type": "VER", "desired": "1.1.24090.11",
       "actual": "1.1.24080.9", "result": "older", "reason": "lower_version"},
      {"name": "AgentPlatformVersion", "type": "VER", "desired": "4.18.24090.11",
       "actual": "4.18.24090.11", "result": "compliant", "reason": null},
      {"name": "SignatureSetVersion", "type": "VER", "desired": "1.421.512.0",
       "actual": "1.421.512.0", "result": "compliant", "reason": null},
      {"name": "NetworkShieldEngine", "type": "VER", "desired": "1.1.24090.11",
       "actual": "1.1.24100.2", "result": "newer", "reason": "higher_version"},
      {"name": "BehaviourSignatureSet", "type": "VER", "desired": "1.421.512.0",
       "actual": "1.419.0.0", "result": "ignored", "reason": "ignore_flag"},
      {"name": "ScannerCoreLibrary", "type": "VER", "desired": "4.18.2",
       "actual": "4.18.2.0", "result": "compliant", "reason": null},
      {"name": "ServiceRunning", "type": "STR", "desired": "Yes", "actual": "Yes",
       "result": "compliant", "reason": null},
      {"name": "RealTimeShield", "type": "STR", "desired": "On", "actual": "Off",
       "result": "older", "reason": "differs"},
      {"name": "CloudLookup", "type": "STR", "desired": "On", "actual": "On",
       "result": "compliant", "reason": null},
      {"name": "ArchiveScanning", "type": "STR", "desired": "On", "actual": "On",
       "result": "compliant", "reason": null},
      {"name": "EmailScanning", "type": "STR", "desired": "On", "actual": "On",
       "result": "compliant", "reason": null},
      {"name": "TamperGuard", "type": "STR", "desired": "On", "actual": "On",
       "result": "compliant", "reason": null},
      {"name": "ScanMode", "type": "STR", "desired": "Normal", "actual": "Normal",
       "result": "compliant", "reason": null},
      {"name": "UpdateChannel", "type": "STR", "desired": "Stable", "actual": "Stable",
       "result": "compliant", "reason": null},
      {"name": "ComputerState", "type": "STR", "desired": "Clean", "actual": "Clean",
       "result": "compliant", "reason": null},
      {"name": "LicenceState", "type": "STR", "desired": "Valid", "actual": "Valid",
       "result": "compliant", "reason": null},
      {"name": "RemovableMediaScan", "type": "STR", "desired": "On", "actual": "Off",
       "result": "ignored", "reason": "ignore_flag"},
      {"name": "PendingRestarts", "type": "INT", "desired": "0", "actual": "0",
       "result": "compliant", "reason": null},
      {"name": "QuarantinedItems", "type": "INT", "desired": "10", "actual": "12",
       "result": "older", "reason": "above_maximum"},
      {"name": "SignatureAgeDays", "type": "INT", "desired": "3", "actual": "0",
       "result": "compliant", "reason": null},
      {"name": "EngineAgeDays", "type": "INT", "desired": "7", "actual": "1",
       "result": "compliant", "reason": null},
      {"name": "FullScanAgeDays", "type": "INT", "desired": "30", "actual": "",
       "result": "ignored", "reason": "empty_value"},
      {"name": "ThreatsActive", "type": "INT", "desired": "0", "actual": "0",
       "result": "compliant", "reason": null},
      {"name": "ScanCpuLimit", "type": "INT", "desired": "50", "actual": "50",
       "result": "compliant", "reason": null},
      {"name": "SkippedFileLimit", "type": "INT", "desired": "1000", "actual": "4294967295",
       "result": "compliant", "reason": null},
      {"name": "ThrottleLevel", "type": "INT", "desired": "2", "actual": "4",
       "result": "ignored", "reason": "ignore_flag"},
      {"name": "LastSignatureUpdate", "type": "D_T", "desired": "-3650",
       "actual": "12/9/2026 7:41:07 AM", "result": "compliant", "reason": null,
       "threshold": "2016-12-15T04:05:03-05:00", "reading": "2026-12-09T07:41:07-05:00"},
      {"name": "LastQuickScan", "type": "D_T", "desired": "-3650",
       "actual": "12/8/2026 11:02:44 PM", "result": "compliant", "reason": null,
       "threshold": "2016-12-15T04:05:03-05:00", "reading": "2026-12-08T23:02:44-05:00"},
      {"name": "LastFullScan", "type": "D_T", "desired": "-3650",
       "actual": "11/29/2026 2:15:00 AM", "result": "compliant", "reason": null,
       "threshold": "2016-12-15T04:05:03-05:00", "reading": "2026-11-29T02:15:00-05:00"},
      {"name": "LastEngineUpdate", "type": "D_T", "desired": "-3650",
       "actual": "12/1/2026 12:05:31 PM", "result": "compliant", "reason": null,
       "threshold": "2016-12-15T04:05:03-05:00", "reading": "2026-12-01T12:05:31-05:00"},
      {"name": "LastBoot", "type": "D_T", "desired": "-7", "actual": "11/2/2026 8:00:12 AM",
       "result": "ignored", "reason": "ignore_flag", "threshold": null, "reading": null}
    ])"));
  EXPECT_EQ(report.at("older"), 3);
  EXPECT_EQ(report.at("newer"), 1);
  EXPECT_EQ(report.at("exit_status"), 3);
}

// The plugin form of the examples, and of a run whose definition file is missing.
TEST_F(ProgramTest, NagiosRunOnTheExamples) {
  StageExamples();
  const test::ProgramResult result = Run({"--format=nagios"});
  EXPECT_EQ(result.out,
            "HALVECOTE CRITICAL - 3 older, 1 newer of 26 checked"
            " | older=3;;0;0;63 newer=1;0;;0;63 checked=26;;;0;63 policy_problems=0;;;0\n"
            "ScannerEngineVersion: desired 1.1.24090.11, actual 1.1.24080.9 (lower_version)\n"
            "RealTimeShield: desired On, actual Off (differs)\n"
            "QuarantinedItems: desired 10, actual 12 (above_maximum)\n"
            "NetworkShieldEngine: desired 1.1.24090.11, actual 1.1.24100.2 (higher_version)\n");
  EXPECT_EQ(result.status, 2);

  std::filesystem::remove(DefaultFilePath(dir_.path(), "Vantorel.cfg"));
  const test::ProgramResult unknown = Run({"--format=nagios"});
  EXPECT_EQ(unknown.out, "HALVECOTE UNKNOWN - cannot read " +
                             ProgramPath(dir_.path(), "Vantorel.cfg") +
                             ": No such file or directory\n");
  EXPECT_EQ(unknown.status, 3);
}

// A slip in the policy is named as one in every form but text, which stays as it was: a row
// typed 'str' fails for its type, not for its value, and a misspelt reference name is listed.
TEST_F(ProgramTest, PolicyProblemsTravelWithTheResult) {
  dir_.Stage("Vantorel.cfg", "ScanMode str Normal 0\nEngine VER EngineVr 0\n");
  dir_.Stage("Brenmoor.cfg", "EngineVersion 1.2.0\n");
  dir_.Stage("Brenmoor.txt", "ScanMode  : Normal\nEngine    : 1.2.0\n");
  const std::string type_problem =
      "'str' is no type keyword: only its case differs from STR; the row is checked as INT";
  const std::string name_problem =
      "'EngineVr' is no reference name, though it resembles EngineVer: the rule compares it as "
      "the literal version 0";

  ExpectRun(Run(),
            "Unsupported Type\n" + std::string(kHeader) + kOlderTitle +
                Row("ScanMode", "Normal", "Normal"),
            "", 1);

  const test::ProgramResult json = Run({"--format=json"});
  EXPECT_EQ(json.status, 1);
  const Json report = Json::parse(json.out);
  EXPECT_EQ(report.at("attributes").at(0).at("reason"), "unsupported_type");
  const Json& problems = report.at("policy_problems");
  ASSERT_EQ(problems.size(), 3u) << problems;
  EXPECT_EQ(problems.at(0), Json::parse(R"({"file":"Vantorel.cfg","line":1,"name":"ScanMode",
                                            "problem":")" +
                                        type_problem + R"("})"));
  EXPECT_EQ(problems.at(2), Json::parse(R"({"file":"Vantorel.cfg","line":2,"name":"Engine",
                                            "problem":")" +
                                        name_problem + R"("})"));

  const test::ProgramResult plugin = Run({"--format=nagios"});
  EXPECT_EQ(plugin.status, 2);
  EXPECT_EQ(PerformanceData(plugin.out).at("policy_problems"),
            (std::vector<std::string>{"3", "", "", "0"}));
  EXPECT_NE(plugin.out.find("\nScanMode: desired Normal, actual Normal (unsupported_type)\n"),
            std::string::npos)
      << plugin.out;
  EXPECT_NE(plugin.out.find("\npolicy: Vantorel.cfg:2: Engine: " + name_problem + "\n"),
            std::string::npos)
      << plugin.out;

  const test::ProgramResult metrics = Run({"--format=prometheus"});
  EXPECT_EQ(metrics.status, 1);
  EXPECT_NE(metrics.out.find("\nhalvecote_policy_problems 3\n"), std::string::npos) << metrics.out;
  if (const std::optional<test::ProgramResult> promtool = test::Promtool(metrics.out)) {
    EXPECT_EQ(promtool->status, 0) << promtool->out << promtool->err;
  }
}

// The metrics of the examples from the program itself, which promtool reads without a fault.
TEST_F(ProgramTest, MetricsRunOnTheExamples) {
  StageExamples();
  // 2026-12-13 09:05:03 UTC, 04:05:03 in New York.
  const test::ProgramResult result = RunAt("EST5EDT", 1797152703, {"--format=prometheus"});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.out.find("\nhalvecote_rows{result=\"older\"} 3\n"), std::string::npos)
      << result.out;
  // 2026-12-08 23:02:44 in New York.
  EXPECT_NE(result.out.find("\nhalvecote_row_time_seconds{name=\"LastQuickScan\"} 1796788964\n"),
            std::string::npos)
      << result.out;
  const std::optional<test::ProgramResult> checked = test::Promtool(result.out);
  if (!checked) {
    GTEST_SKIP() << "promtool is not installed";
  }
  EXPECT_EQ(checked->status, 0) << checked->out << checked->err;
  EXPECT_EQ(checked->out + checked->err, "");
}

// Whether a discovery's value is of a rule's DataType, as Intune reads it.
bool FitsDataType(const std::string& type, const Json& value) {
  if (type == "Boolean") {
    return value.is_boolean();
  }
  if (type == "Int64") {
    return value.is_number_integer();
  }
  if (type == "Double") {
    return value.is_number();
  }
  return (type == "String" || type == "DateTime" || type == "Version") && value.is_string();
}

// The settings of Intune's custom compliance on the files staged: a line Intune takes and the
// rules within its limits, every rule's setting in the discovery and of its type, and the rules
// failing exactly where the JSON report of the same files finds the machine wanting.
void ExpectIntuneAgreesWithJson(const std::string& folder, const std::string& label) {
  SCOPED_TRACE(label);
  const test::ProgramResult discovery = RunProgram(folder, {"--format=intune"});
  EXPECT_EQ(discovery.status, 0);
  EXPECT_EQ(discovery.err, "");
  ASSERT_TRUE(discovery.out.ends_with("}\n")) << discovery.out;
  EXPECT_EQ(discovery.out.find('\n'), discovery.out.size() - 1);
  EXPECT_LE(discovery.out.size(), std::size_t{1024 * 1024});
  const test::ProgramResult rules_run =
      RunProgram(folder, {"--intune-rules", "--more-info-url=https://help.example/av"});
  EXPECT_EQ(rules_run.status, 0);
  EXPECT_EQ(rules_run.err, "");
  EXPECT_LE(rules_run.out.size(), std::size_t{100 * 1024});
  const test::ProgramResult json_run = RunProgram(folder, {"--format=json"});
  // Both as Intune's format describes them, where Debian's validator is installed.
  const std::string schemas = std::string(HALVECOTE_SOURCE_DIR) + "/tests/report/";
  for (const auto& [schema, document] :
       {std::pair<std::string, std::string>{"intune_discovery.schema.json", discovery.out},
        {"intune_rules.schema.json", rules_run.out}}) {
    if (const std::optional<test::ProgramResult> validated =
            test::ValidateJsonSchema(schemas + schema, document)) {
      EXPECT_EQ(validated->status, 0) << schema << ": " << validated->out << validated->err;
    }
  }
  const Json settings = Json::parse(discovery.out);
  const Json rules = Json::parse(rules_run.out).at("Rules");
  const Json report = Json::parse(json_run.out);
  ASSERT_TRUE(settings.is_object());
  ASSERT_TRUE(rules.is_array());
  EXPECT_LE(rules.size(), 100U);

  // What must fail: the check when it was not made, then every row; the policy's problems;
  // the rows the report finds older.
  const bool made = report.at("exit_status").get<int>() < 64;
  std::vector<std::string> expected = {};
  if (!made) {
    expected.emplace_back("CheckProblem");
  }
  if (!report.at("policy_problems").empty()) {
    expected.emplace_back("PolicyProblems");
  }
  std::vector<std::string> failed;
  std::vector<std::string> names;
  for (const Json& rule : rules) {
    const std::string name = rule.at("SettingName");
    names.push_back(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(settings.contains(name));
    const Json& value = settings.at(name);
    EXPECT_TRUE(FitsDataType(rule.at("DataType"), value)) << value;
    const std::string op = rule.at("Operator");
    ASSERT_TRUE(op == "IsEquals" || op == "NotEquals") << op;
    if ((value == rule.at("Operand")) != (op == "IsEquals")) {
      failed.push_back(name);
    }
    const std::string description = rule.at("RemediationStrings").at(0).at("Description");
    EXPECT_NE(description.find("{ActualValue}"), std::string::npos);
    EXPECT_NE(description.find(name), std::string::npos);
  }
  // Rows after the two settings that are no row, named as the report names them here, where
  // no name repeats.
  ASSERT_GE(names.size(), 2U);
  std::vector<std::string> rows(names.begin() + 2, names.end());
  if (made) {
    std::vector<std::string> reported;
    for (const Json& attribute : report.at("attributes")) {
      reported.push_back(attribute.at("name"));
      if (attribute.at("result") == "older") {
        expected.push_back(attribute.at("name"));
      }
    }
    EXPECT_EQ(rows, reported);
  } else {
    expected.insert(expected.end(), rows.begin(), rows.end());
  }
  EXPECT_EQ(failed, expected);
  // The discovery names each rule's setting and nothing else, in the rules' order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : settings.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, names);
}

TEST_F(ProgramTest, IntuneSettingsMeetTheirRules) {
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  // A full table: every type, failing and passing rows, against references of their own.
  std::string full_definitions;
  std::string full_status;
  for (int i = 0; i < 63; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        full_definitions += "QuarantineLimitOfScanner" + n + " INT 5 0\n";
        full_status += "QuarantineLimitOfScanner" + n + " : " + std::to_string(i % 8) + "\n";
        break;
      case 1:
        full_definitions += "RealTimeShieldOfScanner" + n + " STR On 0\n";
        full_status += "RealTimeShieldOfScanner" + n + (i % 3 == 0 ? " : On\n" : " : Off\n");
        break;
      case 2:
        full_definitions += "EngineVersionOfScanner" + n + " VER EngineVer 0\n";
        full_status += "EngineVersionOfScanner" + n + (i % 3 == 0 ? " : 1.2.3\n" : " : 1.2.2\n");
        break;
      default:
        full_definitions += "LastFullScanOfScanner" + n + " D_T -7 " + (i % 8 == 3 ? "1" : "0");
        full_definitions += "\n";
        full_status += "LastFullScanOfScanner" + n + " : 1/2/2020 3:04:05 PM\n";
    }
  }
  struct Case {
    const char* label;
    std::string references;
    std::string definitions;
    std::optional<std::string> status;  // nothing: the dump is missing
  };
  const Case cases[] = {
      {"the examples", ReadFile(examples + "Brenmoor.cfg"), ReadFile(examples + "Vantorel.cfg"),
       ReadFile(examples + "Brenmoor.txt")},
      {"a machine failing rows of each kind and a policy with a problem", "EngineVersion 2.0\n",
       "Shield STR On 0\nLimit INT 5 0\nEngine VER EngineVer 0\nLater VER 1.0 0\n"
       "Flagged STR On x\n",
       "Shield : Off\nLimit : 9\nEngine : 1.9\nLater : 1.1\nFlagged : Off\n"},
      {"a dump missing", ReadFile(examples + "Brenmoor.cfg"), ReadFile(examples + "Vantorel.cfg"),
       std::nullopt},
      {"a full table", "EngineVersion 1.2.3\n", full_definitions, full_status},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.Stage("Brenmoor.cfg", c.references);
    dir.Stage("Vantorel.cfg", c.definitions);
    if (c.status) {
      dir.Stage("Brenmoor.txt", *c.status);
    }
    ExpectIntuneAgreesWithJson(dir.path(), c.label);
  }
}

// Both halves as Intune's format describes them, checked by a real validator; a rules file
// that breaks it shows that the schema can fail.
TEST_F(ProgramTest, IntuneFormsMatchTheirSchemas) {
  StageExamples();
  const std::string schemas = std::string(HALVECOTE_SOURCE_DIR) + "/tests/report/";
  const std::string rules_schema = schemas + "intune_rules.schema.json";
  const std::string discovery_schema = schemas + "intune_discovery.schema.json";
  const test::ProgramResult rules =
      Run({"--intune-rules", "--more-info-url=https://help.example/av"});
  const test::ProgramResult discovery = Run({"--format=intune"});
  const test::ProgramResult unchecked =
      Run({"--format=intune", ProgramPath(dir_.path(), "gone.txt")});
  std::string broken = rules.out;
  broken.replace(broken.find("IsEquals"), 8, "Equals");
  struct Case {
    const char* label;
    std::string schema;
    std::string document;
    int status;
  };
  const Case cases[] = {
      {"the rules", rules_schema, rules.out, 0},
      {"a discovery", discovery_schema, discovery.out, 0},
      {"a discovery without a check", discovery_schema, unchecked.out, 0},
      {"rules with an operator Intune does not know", rules_schema, broken, 1},
      {"settings that are no object", discovery_schema, "[\"CheckProblem\"]", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<test::ProgramResult> validated =
        test::ValidateJsonSchema(c.schema, c.document);
    if (!validated) {
      GTEST_SKIP() << "python3-jsonschema is not installed";
    }
    EXPECT_EQ(validated->status, c.status) << validated->out << validated->err;
  }
}

// RFC 3339 in UTC of a moment, written here with the C library.
std::string UtcText(std::time_t moment) {
  std::tm fields{};
  gmtime_r(&moment, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
  return text;
}

// A fleet of dumps in one run: each machine's result is what a single check of its dump gives,
// in the order the dumps were given, but for the dump written a moment ago, which is set aside
// and checked last.
TEST_F(ProgramTest, FleetChecksEachDumpAsASingleCheckWould) {
  StageExamples();
  const std::string example =
      ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt");
  std::string compliant = example;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"1.1.24080.9", "1.1.24090.11"},
        {"RealTimeShield            : Off", "RealTimeShield            : On"},
        {"QuarantinedItems          : 12", "QuarantinedItems          : 10"}}) {
    compliant.replace(compliant.find(from), from.size(), to);
  }
  constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC
  const std::time_t written = kNow - 3600;
  dir_.Stage("dumps/WS-0001.txt", Staged(example).ModifiedAt(written));
  dir_.Stage("dumps/WS-0002.txt", Staged(compliant).ModifiedAt(written));
  dir_.Stage("dumps/empty.txt", Staged(""));  // set aside: an empty dump is watched
  // Set aside too, on its first run: written a moment before it.
  dir_.Stage("dumps/fresh.txt", Staged(example));
  dir_.Stage("dumps/old.txt", Staged(example).ModifiedAt(kNow - 5 * 86400));
  dir_.Stage("dumps/other.txt", Staged("Colour : blue\n").ModifiedAt(written));  // no row named
  dir_.Stage("dumps/poste \xC3\xA9t\xC3\xA9 \xCE\xA9.txt", Staged(compliant).ModifiedAt(written));
  dir_.Stage("dumps/sub/WS-9999.txt", Staged(example).ModifiedAt(written));  // not recursed
  dir_.Stage("dumps/WS-0003.txt~", Staged(example).ModifiedAt(written));     // no dump's name
  dir_.Stage("dumps/.WS-0004.txt", Staged(example).ModifiedAt(written));     // hidden
  dir_.Stage("site2/WS-0002.txt", Staged(compliant).ModifiedAt(written));    // the same machine
  const auto path = [&](const std::string& name) { return ProgramPath(dir_.path(), name); };
  // In the order they are written, the order given: name order, the argument after the
  // folder; the empty dump set aside takes its place.
  const std::vector<std::pair<std::string, std::string>> machines = {
      {"WS-0001", path(std::string("dumps/") + "WS-0001.txt")},
      {"WS-0002", path(std::string("dumps/") + "WS-0002.txt")},
      {"empty", path(std::string("dumps/") + "empty.txt")},
      {"fresh", path(std::string("dumps/") + "fresh.txt")},
      {"old", path(std::string("dumps/") + "old.txt")},
      {"other", path(std::string("dumps/") + "other.txt")},
      {"poste \xC3\xA9t\xC3\xA9 \xCE\xA9",
       path(std::string("dumps/") + "poste \xC3\xA9t\xC3\xA9 \xCE\xA9.txt")},
      {"gone", path("gone.txt")},
      {"WS-0002", path("site2/WS-0002.txt")},
  };
  // The machine that a dump names again, by the dump's place in `machines`.
  const std::map<std::size_t, std::string> first_of = {{8, machines[1].second}};
  const std::vector<std::string> dumps = {path("dumps"), path("gone.txt"),
                                          path("site2/WS-0002.txt")};
  const auto fleet = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--fleet", "--max-age=1d"});
    args.insert(args.end(), dumps.begin(), dumps.end());
    return RunAt("UTC", kNow, args);
  };
  const auto single = [&](const std::string& path, const std::string& format) {
    return RunAt("UTC", kNow, {"--max-age=1d", format, path});
  };

  // Text: each machine with something to say, as its single check says it, then the totals.
  std::string out;
  std::string err;
  for (std::size_t i = 0; i < machines.size(); ++i) {
    const auto& [machine, path] = machines[i];
    const test::ProgramResult one = single(path, "--format=text");
    if (one.status != 0) {
      out += "== " + machine + ": " + path + "\n" + one.out;
    }
    if (first_of.count(i) != 0) {
      err += "halvecote-check: " + path + ": same machine as " + first_of.at(i) + "\n";
    }
    err += one.err;
  }
  out += "9 machines: 3 compliant, 2 not compliant, 4 not checked";
  // What fails, attribute by attribute, over the machines that were checked.
  const std::string by_attribute =
      "by attribute:\n"
      "  ScannerEngineVersion: 2 machines older, 0 newer\n"
      "  RealTimeShield: 2 machines older, 0 newer\n"
      "  QuarantinedItems: 2 machines older, 0 newer\n"
      "  NetworkShieldEngine: 0 machines older, 5 newer\n";
  // The folder's subfolder and the files that are no dump are counted; a list names no folder.
  ExpectRun(fleet({}),
            out + "; skipped 2 files, 1 folder; 1 duplicate machine name\n" + by_attribute, err, 1);
  out += "; 1 duplicate machine name\n" + by_attribute;

  // JSON Lines: each line the single check's document, but for the machine it names.
  const test::ProgramResult json = fleet({"--format=json"});
  EXPECT_EQ(json.status, 1);
  std::vector<Json> documents;
  for (std::size_t begin = 0, end = 0; (end = json.out.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    documents.push_back(Json::parse(json.out.substr(begin, end - begin)));
  }
  ASSERT_EQ(documents.size(), machines.size()) << json.out;
  for (std::size_t i = 0; i < machines.size(); ++i) {
    SCOPED_TRACE(machines[i].second);
    Json expected = Json::parse(single(machines[i].second, "--format=json").out);
    expected["machine"] = machines[i].first;
    Json document = documents[i];
    if (first_of.count(i) != 0) {
      EXPECT_EQ(document["duplicate_of"], first_of.at(i));
      document.erase("duplicate_of");
    }
    EXPECT_EQ(document, expected);
  }

  // The plugin form: one check for the fleet.
  const test::ProgramResult plugin = fleet({"--format=nagios"});
  EXPECT_EQ(plugin.status, 2);
  EXPECT_EQ(plugin.out.substr(0, plugin.out.find('\n')),
            "HALVECOTE CRITICAL - 2 of 9 machines not compliant, 4 not checked; 5 machines "
            "with newer rows | machines=9 noncompliant=2 unchecked=4 policy_problems=0;;;0");
  // Its lines, and the metrics' series, in the order given too.
  const auto in_order = [](const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
      at = text.find(part, at);
      if (at == std::string::npos) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(in_order(plugin.out, {"\nWS-0001: ", "\nempty: ", "\nfresh: ", "\nold: ", "\nother: ",
                                    "\ngone: ", "\nWS-0002: "}))
      << plugin.out;
  EXPECT_NE(plugin.out.find("\nWS-0001: 3 older, 1 newer\n"), std::string::npos) << plugin.out;
  EXPECT_NE(plugin.out.find("\nold: status dump written 120h 0m ago, older than 1d\n"),
            std::string::npos)
      << plugin.out;
  EXPECT_NE(plugin.out.find("\nempty: status dump " + path("dumps/empty.txt") +
                            " holds no status line\n"),
            std::string::npos)
      << plugin.out;
  EXPECT_EQ(plugin.err, "");

  // The metrics: one exposition, each series labelled with its machine.
  const test::ProgramResult metrics = fleet({"--format=prometheus"});
  EXPECT_EQ(metrics.status, 1);
  std::size_t successes = 0;
  for (std::size_t at = 0;
       (at = metrics.out.find("\nhalvecote_check_success{machine=", at)) != std::string::npos;
       ++at) {
    ++successes;
  }
  EXPECT_EQ(successes, machines.size()) << metrics.out;
  std::vector<std::string> series;
  for (const auto& [machine, path] : machines) {
    series.push_back("\nhalvecote_check_success{machine=\"" + machine + "\"");
  }
  EXPECT_TRUE(in_order(metrics.out, series)) << metrics.out;
  EXPECT_EQ(metrics.out.find("# HELP halvecote_rows "),
            metrics.out.rfind("# HELP halvecote_rows "));
  // One program wrote it all: the build info comes once, with no machine.
  EXPECT_NE(metrics.out.find("\nhalvecote_build_info{version="), std::string::npos) << metrics.out;
  EXPECT_EQ(metrics.out.find("halvecote_build_info{"), metrics.out.rfind("halvecote_build_info{"))
      << metrics.out;
  EXPECT_NE(
      metrics.out.find("\nhalvecote_check_failure{machine=\"old\",reason=\"status_too_old\"} 1\n"),
      std::string::npos)
      << metrics.out;
  EXPECT_NE(metrics.out.find(
                "\nhalvecote_check_failure{machine=\"gone\",reason=\"status_unreadable\"} 1\n"),
            std::string::npos)
      << metrics.out;
  if (const std::optional<test::ProgramResult> promtool = test::Promtool(metrics.out)) {
    EXPECT_EQ(promtool->status, 0) << promtool->out << promtool->err;
  }

  // The same dumps listed in a file, a line each or NUL-separated, give the same result.
  std::string lines;
  std::string nul_separated;
  for (std::size_t i = 0; i + 1 < machines.size(); ++i) {
    lines += machines[i].second + "\r\n\n";
    nul_separated += machines[i].second + '\0';
  }
  dir_.Stage("list.txt", lines + machines.back().second);  // the last line without its end
  dir_.Stage("list0", nul_separated + machines.back().second + '\0');
  for (const std::vector<std::string>& list :
       {std::vector<std::string>{"--files-from=" + path("list.txt")},
        std::vector<std::string>{"--null", "--files-from=" + path("list0")}}) {
    SCOPED_TRACE(list.back());
    std::vector<std::string> args = list;
    args.insert(args.end(), {"--fleet", "--max-age=1d"});
    ExpectRun(RunAt("UTC", kNow, args), out, err, 1);
  }

  // However many dumps are checked at once, every form gives the same bytes.
  for (const char* format :
       {"--format=text", "--format=json", "--format=nagios", "--format=prometheus"}) {
    const test::ProgramResult alone = fleet({format, "--jobs=1"});
    for (const char* jobs : {"--jobs=4", "--jobs=64"}) {
      SCOPED_TRACE(std::string(format) + " " + jobs);
      ExpectRun(fleet({format, jobs}), alone.out, alone.err, alone.status);
    }
  }
}

// A dump's name may hold any byte but '/': a line feed in it must not start a line that reads
// as the program's own, nor an escape sequence reach the terminal. The fleet's heading and
// standard error show such a name as text; the machine's messages and report stay what a single
// check of the dump prints.
TEST_F(ProgramTest, FleetShowsNamesAsTextNotAsCommands) {
  if (test::kWindowsProgram) {
    GTEST_SKIP() << "Windows file names hold no control characters";
  }
  StageExamples();
  const std::string example =
      ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt");
  const std::string forged = "HALVECOTE OK - 0 of 1 machines not compliant";
  const std::string name = "WS\n" + forged + "\x1b]0;owned\x07\x1b[2J";
  const std::string shown = "WS\\n" + forged + "\\x1b]0;owned\\x07\\x1b[2J";
  dir_.Stage("dumps/" + name + ".txt", Staged(example));
  const std::string folder = ProgramPath(dir_.path(), "dumps") + "/";
  const auto lines_start_with = [](const std::string& text, const std::string& start) {
    for (std::size_t begin = 0; begin < text.size();) {
      if (text.compare(begin, start.size(), start) == 0) {
        return true;
      }
      const std::size_t end = text.find('\n', begin);
      begin = end == std::string::npos ? text.size() : end + 1;
    }
    return false;
  };
  struct Case {
    const char* label;
    std::string dump;  // as named on the command line
    std::string heading;
    std::string err;
    std::string summary;
    int status;  // the fleet's
  };
  const Case cases[] = {
      {"a dump that is not compliant", folder + name + ".txt",
       "== " + shown + ": " + folder + shown + ".txt\n", "",
       "1 machine: 0 compliant, 1 not compliant, 0 not checked\n"
       "by attribute:\n"
       "  ScannerEngineVersion: 1 machine older, 0 newer\n"
       "  RealTimeShield: 1 machine older, 0 newer\n"
       "  QuarantinedItems: 1 machine older, 0 newer\n"
       "  NetworkShieldEngine: 0 machines older, 1 newer\n",
       1},
      {"a dump that is not there", folder + "gone" + name + ".txt",
       "== gone" + shown + ": " + folder + "gone" + shown + ".txt\n",
       "halvecote-check: " + folder + "gone" + shown + ".txt: No such file or directory\n",
       "1 machine: 0 compliant, 0 not compliant, 1 not checked\n", 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult single = Run({c.dump});
    // The single check's own diagnostic shows the name as text too.
    EXPECT_EQ(single.err, c.err);
    const test::ProgramResult fleet = Run({"--fleet", c.dump});
    ExpectRun(fleet, c.heading + single.out + c.summary, c.err, c.status);
    EXPECT_FALSE(lines_start_with(fleet.err, forged)) << fleet.err;
    EXPECT_EQ(fleet.err.find('\x1b'), std::string::npos) << fleet.err;
    EXPECT_EQ(fleet.out.find('\x1b', 0), fleet.out.find('\x1b', c.heading.size()))
        << "an escape in the heading: " << fleet.out;
  }
  // The machine's report names no file, so nothing of the name reaches standard output raw.
  const test::ProgramResult fleet = Run({"--fleet", cases[0].dump});
  EXPECT_FALSE(lines_start_with(fleet.out, forged)) << fleet.out;
  EXPECT_EQ(fleet.out.find('\x1b'), std::string::npos) << fleet.out;
}

// A dump older than --max-age is no evidence of the machine: nothing is checked, and each
// format says so in its own way. A fresh one is checked as usual.
TEST_F(ProgramTest, StaleDumpIsNotChecked) {
  StageExamples();
  const std::string dump = ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt");
  const std::string shown = ProgramPath(dir_.path(), "Brenmoor.txt");
  // Whole seconds, so that the time the program reads back is the one set here.
  const std::time_t stale = std::time(nullptr) - 3 * 86400 - 17;
  const std::string report = "Unknown Record: ProductLabel\n" + std::string(kHeader) + kOlderTitle +
                             Row("ScannerEngineVersion", "1.1.24090.11", "1.1.24080.9") +
                             Row("RealTimeShield", "On", "Off") +
                             Row("QuarantinedItems", "10", "12");
  struct Case {
    const char* label;
    std::time_t modified;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"fresh", std::time(nullptr) - 3600, {"--max-age=26h"}, report, "", 3},
      {"fresh, the option after the path",
       std::time(nullptr) - 3600,
       {shown, "--max-age=1d"},
       report,
       "",
       3},
      {"stale", stale, {"--max-age=2d"}, "Status File Too Old: " + shown + "\n", "", 65},
      {"stale, in minutes",
       stale,
       {"--max-age=90m"},
       "Status File Too Old: " + shown + "\n",
       "",
       65},
      {"stale without the option", stale, {}, report, "", 3},
      {"a bad duration",
       stale,
       {"--max-age=3 days"},
       "",
       "halvecote-check: invalid duration '3 days': use minutes, hours or days, as in 90m, 26h or "
       "7d (see halvecote-check --help)\n",
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir_.Stage("Brenmoor.txt", Staged(dump).ModifiedAt(c.modified));
    ExpectRun(Run(c.args), c.out, c.err, c.status);
  }
  // The JSON form: the status the process exits with, the message, no rows, and when the
  // dump was written.
  dir_.Stage("Brenmoor.txt", Staged(dump).ModifiedAt(stale));
  const test::ProgramResult json = Run({"--max-age=2d", "--format=json"});
  EXPECT_EQ(json.status, 65);
  const Json parsed = Json::parse(json.out);
  EXPECT_EQ(parsed.at("exit_status"), 65);
  EXPECT_EQ(parsed.at("messages").back(), "Status File Too Old: " + shown);
  EXPECT_EQ(parsed.at("attributes"), Json::array());
  EXPECT_EQ(parsed.at("files").at("status").at("modified"), UtcText(stale));
  EXPECT_EQ(parsed.at("files").at("status").at("state"), "too_old");
  EXPECT_EQ(parsed.at("files").at("status").at("error"), "written 72h 0m ago, older than 2d");

  // The plugin form: CRITICAL with the dump's age, in words and in the performance data, which
  // graphs keep; the counts that could not be made are 'U'.
  const test::ProgramResult plugin = Run({"--format=nagios", "--max-age=48h"});
  EXPECT_EQ(plugin.status, 2);
  const std::string first = "HALVECOTE CRITICAL - status dump written 72h 0m ago, older than 2d";
  ASSERT_EQ(plugin.out.substr(0, first.size()), first) << plugin.out;
  const std::map<std::string, std::vector<std::string>> data = PerformanceData(plugin.out);
  EXPECT_EQ(data.at("older"), (std::vector<std::string>{"U", "", "0", "0", "63"}));
  EXPECT_EQ(data.at("checked"), (std::vector<std::string>{"U", "", "", "0", "63"}));
  const std::vector<std::string>& age = data.at("age");
  ASSERT_EQ(age.size(), 4u);
  ASSERT_EQ(age[0].back(), 's');
  const long seconds = std::stol(age[0]);
  EXPECT_GE(seconds, 3 * 86400 + 17);
  EXPECT_LT(seconds, 3 * 86400 + 17 + 60);  // the run's own seconds
  EXPECT_EQ(age[2], "172800");
}

// A dump with a line past 1 MiB checks nothing in any form, each in the words of its form,
// with none of the dump's own messages (the example's unknown record comes before the long
// line); in a fleet it stops its own machine alone.
TEST_F(ProgramTest, DumpTooLargeIsNotChecked) {
  StageExamples();
  const std::string example =
      ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt");
  const std::string huge = example + "Payload   : " + std::string(std::size_t{1} << 20, 'v') + "\n";
  dir_.Stage("Brenmoor.txt", huge);
  const std::string shown = ProgramPath(dir_.path(), "Brenmoor.txt");
  const std::string message = "Status File Too Large: " + shown;

  const test::ProgramResult json = Run({"--format=json"});
  EXPECT_EQ(json.status, 65);
  EXPECT_EQ(json.err, "");
  const Json parsed = Json::parse(json.out);
  EXPECT_EQ(parsed.at("exit_status"), 65);
  EXPECT_EQ(parsed.at("messages"), Json::array({message}));
  EXPECT_EQ(parsed.at("attributes"), Json::array());
  const Json& status = parsed.at("files").at("status");
  EXPECT_EQ(status.at("read"), false);
  EXPECT_EQ(status.at("state"), "too_large");
  EXPECT_EQ(status.at("error"), "holds a line longer than 1 MiB");

  const test::ProgramResult metrics = Run({"--format=prometheus"});
  EXPECT_EQ(metrics.status, 65);
  EXPECT_EQ(metrics.err, "");
  for (const char* sample : {"\nhalvecote_check_success 0\n",
                             "\nhalvecote_check_failure{reason=\"status_too_large\"} 1\n",
                             "\nhalvecote_exit_status 65\n"}) {
    EXPECT_NE(metrics.out.find(sample), std::string::npos) << sample << " in:\n" << metrics.out;
  }
  if (const std::optional<test::ProgramResult> promtool = test::Promtool(metrics.out)) {
    EXPECT_EQ(promtool->status, 0) << promtool->out << promtool->err;
  }

  // The fleet: the dump too large between two that are checked as usual.
  constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC
  const std::time_t written = kNow - 3600;
  dir_.Stage("dumps/a.txt", Staged(example).ModifiedAt(written));
  dir_.Stage("dumps/b.txt", Staged(huge).ModifiedAt(written));
  dir_.Stage("dumps/c.txt", Staged(example).ModifiedAt(written));
  std::string out;
  for (const char* machine : {"a", "b", "c"}) {
    const std::string path = ProgramPath(dir_.path(), std::string("dumps/") + machine + ".txt");
    out += "== " + std::string(machine) + ": " + path + "\n" + RunAt("UTC", kNow, {path}).out;
  }
  out += "3 machines: 0 compliant, 2 not compliant, 1 not checked\n";
  // The dump too large counts for no attribute.
  out +=
      "by attribute:\n"
      "  ScannerEngineVersion: 2 machines older, 0 newer\n"
      "  RealTimeShield: 2 machines older, 0 newer\n"
      "  QuarantinedItems: 2 machines older, 0 newer\n"
      "  NetworkShieldEngine: 0 machines older, 2 newer\n";
  const test::ProgramResult fleet =
      RunAt("UTC", kNow, {"--fleet", ProgramPath(dir_.path(), "dumps")});
  ExpectRun(fleet, out, "", 1);
  EXPECT_NE(
      out.find("== b: " + ProgramPath(dir_.path(), "dumps/b.txt") +
               "\nStatus File Too Large: " + ProgramPath(dir_.path(), "dumps/b.txt") + "\n== c: "),
      std::string::npos)
      << out;
  const test::ProgramResult plugin =
      RunAt("UTC", kNow, {"--fleet", "--format=nagios", ProgramPath(dir_.path(), "dumps")});
  EXPECT_EQ(plugin.status, 2);
  EXPECT_NE(plugin.out.find("\nb: status dump " + ProgramPath(dir_.path(), "dumps/b.txt") +
                            " holds a line longer than 1 MiB\n"),
            std::string::npos)
      << plugin.out;
}

// --data-dir names the folder of all three files, wherever the option stands.
TEST_F(ProgramTest, DataFolderNamesAnotherSetOfFiles) {
  StageExamples();
  dir_.Stage("group-b/Vantorel.cfg", "Mode STR On 0\n");
  dir_.Stage("group-b/Brenmoor.cfg", "Version 1.0\n");
  dir_.Stage("group-b/Brenmoor.txt", "Mode      : Off\n");
  const std::string folder = ProgramPath(dir_.path(), "group-b");
  const std::string report = kHeader + std::string(kOlderTitle) + Row("Mode", "On", "Off");
  ExpectRun(Run({"--data-dir=" + folder}), report, "", 1);
  ExpectRun(Run({"--report-newer", "--data-dir=" + folder + (test::kWindowsProgram ? "\\" : "/")}),
            report, "", 1);
  // A status path given still wins over the folder's.
  dir_.Stage("clean.txt", "Mode      : On\n");
  ExpectRun(Run({ProgramPath(dir_.path(), "clean.txt"), "--data-dir=" + folder}), "", "", 0);
}

// Agents keep 8 KB of a plugin's output: sixty-three long rows are cut to fit, the first line
// whole, and the last line counts what was left out.
TEST_F(ProgramTest, PluginOutputStaysWithinWhatAgentsKeep) {
  std::string definitions;
  std::string status;
  for (int i = 0; i < 63; ++i) {
    const std::string name = "Row" + std::to_string(i) + std::string(200, 'x');
    definitions += name + " STR On 0\n";
    status += name + " : Off\n";
  }
  dir_.Stage("Brenmoor.cfg", "Version 1.0\n");
  dir_.Stage("Vantorel.cfg", definitions);
  dir_.Stage("Brenmoor.txt", status);
  const test::ProgramResult result = Run({"--format=nagios"});
  EXPECT_EQ(result.status, 2);
  EXPECT_LE(result.out.size(), std::size_t{8192});
  EXPECT_TRUE(result.out.starts_with(
      "HALVECOTE CRITICAL - 63 older, 0 newer of 63 checked | older=63;;0;0;63"))
      << result.out;
  const std::string first_row =
      "Row0" + std::string(200, 'x') + ": desired On, actual Off (differs)\n";
  EXPECT_NE(result.out.find("\n" + first_row), std::string::npos);
  const std::size_t last = result.out.rfind("\n... and ");
  ASSERT_NE(last, std::string::npos);
  const int shown_rows =
      static_cast<int>(std::count(result.out.begin(), result.out.end(), '\n')) - 2;
  EXPECT_EQ(result.out.substr(last + 1),
            "... and " + std::to_string(63 - shown_rows) + " more rows\n");
}

// The JSON report says how each status time was read: an hour the clocks pass twice is its
// first instant, a skipped one is read with the offset from before the change.
TEST_F(ProgramTest, JsonGivesTheReadingOfEachStatusTime) {
  dir_.Stage("Brenmoor.cfg", "Version 1.0\n");
  dir_.Stage("Vantorel.cfg",
             "Repeated D_T -3650 0\nSkipped D_T -3650 0\nPlain D_T -3650 0\n"
             "Garbled D_T -3650 0\n");
  dir_.Stage("Brenmoor.txt",
             "Repeated  : 11/1/2026 1:30:00 AM\nSkipped   : 3/8/2026 2:30:00 AM\n"
             "Plain     : 12/1/2026 9:00:00 PM\nGarbled   : 2026-11-29 02:15:00\n");
  // 2026-12-13 09:05:03 UTC.
  const test::ProgramResult result =
      RunAt(test::ProgramZone("America/New_York", "EST5EDT"), 1797152703, {"--format=json"});
  ASSERT_EQ(result.status, 1) << result.out;
  const Json report = Json::parse(result.out);
  const Json& rows = report.at("attributes");
  EXPECT_EQ(rows[0].at("reading"), "2026-11-01T01:30:00-04:00");
  EXPECT_EQ(rows[1].at("reading"), "2026-03-08T03:30:00-04:00");
  EXPECT_EQ(rows[2].at("reading"), "2026-12-01T21:00:00-05:00");
  EXPECT_EQ(rows[3].at("reading"), nullptr);
  EXPECT_EQ(rows[3].at("reason"), "unreadable_time");
}

// The names in a folder, sorted; what a run leaves behind there.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --output gives each format's report to the file, the readers' messages of text mode with
// it, and leaves only that file in the folder; standard output stays empty, the diagnostics
// and the exit status are those of a run that writes to standard output.
TEST_F(ProgramTest, OutputFileHoldsWhatStandardOutputWould) {
  StageExamples();
  dir_.Stage("metrics", Staged::Folder());
  const std::string file = DefaultFilePath(dir_.path(), "metrics/report");
  const std::string file_arg = "--output=" + ProgramPath(dir_.path(), "metrics/report");
  constexpr std::int64_t kMoment = 1797152703;
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"text, with a reader's message", {}, 3},
      {"text, newer rows too", {"--report-newer"}, 3},
      {"JSON", {"--format=json"}, 3},
      {"the plugin", {"--format=nagios"}, 2},
      {"metrics", {"--format=prometheus"}, 3},
      {"metrics, over the file of the previous case", {"--format=prometheus"}, 3},
      {"the definitions' problems", {"--check-definitions"}, 0},
      {"the definitions' problems in JSON", {"--check-definitions", "--format=json"}, 0},
      {"a status file that cannot be read still replaces the file",
       {"--format=prometheus", ProgramPath(dir_.path(), "missing.txt")},
       66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult direct = RunAt("EST5EDT", kMoment, c.args);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), file_arg);
    const test::ProgramResult written = RunAt("EST5EDT", kMoment, args);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, direct.err);
    EXPECT_EQ(written.status, c.status);
    EXPECT_EQ(direct.status, c.status);
    EXPECT_EQ(ReadFile(file), direct.out);
    EXPECT_EQ(FolderEntries(DefaultFilePath(dir_.path(), "metrics")),
              std::vector<std::string>{"report"});
  }
  const std::string metrics = ReadFile(file);
  EXPECT_NE(metrics.find("\nhalvecote_check_success 0\n"), std::string::npos) << metrics;
}

// A report that cannot be kept fails the run with 74 and one line that names the file; the
// file that was there stays as it was, and no temporary file stays behind.
TEST_F(ProgramTest, OutputFileThatCannotBeWrittenIsLeftAsItWas) {
  StageExamples();
  dir_.Stage("metrics/halvecote.prom", "old report\n");
  dir_.Stage("metrics/folder/kept", "kept\n");
  dir_.Stage("plain.txt", "a file, not a folder\n");
  const std::string missing_reason = "No such file or directory";
  // Linux names the file in the way; the Windows runtime says only that the path leads
  // nowhere.
  const std::string not_folder_reason =
      test::kWindowsProgram ? missing_reason : std::string("Not a directory");
  struct Case {
    const char* label;
    std::string output;  // as the program names it
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder that does not exist",
       ProgramPath(dir_.path(), "gone/halvecote.prom"),
       {"--format=prometheus"},
       missing_reason},
      {"a folder that does not exist, text",
       ProgramPath(dir_.path(), "gone/report.txt"),
       {},
       missing_reason},
      {"a path through a regular file",
       ProgramPath(dir_.path(), "plain.txt/halvecote.prom"),
       {"--format=json"},
       not_folder_reason},
      {"a folder in the file's place",
       ProgramPath(dir_.path(), "metrics/folder"),
       {"--format=prometheus"},
       "Is a directory"},
  };
  const std::vector<std::string> top_before = FolderEntries(dir_.path());
  const std::vector<std::string> metrics_before =
      FolderEntries(DefaultFilePath(dir_.path(), "metrics"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    args.push_back("--output=" + c.output);
    ExpectRun(Run(args), "", "halvecote-check: " + c.output + ": " + c.reason + "\n", 74);
    EXPECT_EQ(FolderEntries(dir_.path()), top_before);
    EXPECT_EQ(FolderEntries(DefaultFilePath(dir_.path(), "metrics")), metrics_before);
    EXPECT_EQ(FolderEntries(DefaultFilePath(dir_.path(), "metrics/folder")),
              std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadFile(DefaultFilePath(dir_.path(), "metrics/halvecote.prom")), "old report\n");
  }
  // A bad command line writes no report: the old one stays.
  const std::string old_file = ProgramPath(dir_.path(), "metrics/halvecote.prom");
  const test::ProgramResult usage = Run({"--output=" + old_file, "--format=xml"});
  EXPECT_EQ(usage.status, 64);
  EXPECT_EQ(ReadFile(DefaultFilePath(dir_.path(), "metrics/halvecote.prom")), "old report\n");
}

// --output to what is no regular file writes it as a shell's ">" would, and replaces nothing:
// the null device stays the device, and a FIFO's reader gets the whole report.
TEST_F(ProgramTest, OutputToADeviceOrFifoWritesItAsItStands) {
  StageExamples();
  const test::ProgramResult direct = Run({"--report-newer"});
  ASSERT_FALSE(direct.out.empty());
  const std::vector<std::string> entries_before = FolderEntries(dir_.path());

  const std::string null_device = test::kWindowsProgram ? "NUL" : "/dev/null";
  ExpectRun(Run({"--report-newer", "--output=" + null_device}), "", direct.err, direct.status);
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(FolderEntries(dir_.path()), entries_before);

  const std::string fifo = DefaultFilePath(dir_.path(), "report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // Held open for writing too, so that the reader is let go even if the program never
  // writes the FIFO, and sees its end only once the test lets go.
  const int keeper = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(keeper, 0) << std::strerror(errno);
  std::string read;
  std::thread reader([&] { read = ReadFile(fifo); });
  const test::ProgramResult written =
      Run({"--report-newer", "--output=" + ProgramPath(dir_.path(), "report.fifo")});
  close(keeper);
  reader.join();
  ExpectRun(written, "", direct.err, direct.status);
  EXPECT_EQ(read, direct.out);
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// --output through a symbolic link leaves the link as it is and replaces, or makes, the file
// at the end of it, in that file's folder.
TEST_F(ProgramTest, OutputThroughALinkReplacesItsTarget) {
  if (test::kWindowsProgram) {
    GTEST_SKIP() << "wine shows a Linux link to a Windows program as the file it names";
  }
  StageExamples();
  dir_.Stage("real/halvecote.prom", "old report\n");
  dir_.Stage("metrics", Staged::Folder());
  const test::ProgramResult direct = Run({"--report-newer"});
  struct Case {
    const char* label;
    std::string output;  // as the program names it: a link
    std::string link;    // what the link says
    std::string target;  // the file the report goes to, in the scratch folder
  };
  const Case cases[] = {
      {"a link to a file in another folder", ProgramPath(dir_.path(), "metrics/halvecote.prom"),
       "../real/halvecote.prom", "real/halvecote.prom"},
      {"a link to a file yet to be made", ProgramPath(dir_.path(), "metrics/new.prom"),
       "../real/new.prom", "real/new.prom"},
      // The program runs in the scratch folder.
      {"a link in the current folder, named alone", "here.prom", "real/here.prom",
       "real/here.prom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string link = c.output.starts_with('/') ? c.output : dir_.path() + "/" + c.output;
    std::filesystem::create_symlink(c.link, link);
    ExpectRun(Run({"--report-newer", "--output=" + c.output}), "", direct.err, direct.status);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.link);
    EXPECT_EQ(ReadFile(DefaultFilePath(dir_.path(), c.target)), direct.out);
  }
  EXPECT_EQ(FolderEntries(DefaultFilePath(dir_.path(), "real")),
            (std::vector<std::string>{"halvecote.prom", "here.prom", "new.prom"}));
  EXPECT_EQ(FolderEntries(DefaultFilePath(dir_.path(), "metrics")),
            (std::vector<std::string>{"halvecote.prom", "new.prom"}));
}

// An HTTP GET of `path` from 127.0.0.1:`port`: the whole response, or nothing when no server
// answered.
std::optional<std::string> HttpGet(int port, const std::string& path) {
  const int socket_file = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_file < 0) {
    return std::nullopt;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A server that accepts and then says nothing must not hang the test.
  const timeval timeout{5, 0};
  setsockopt(socket_file, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::optional<std::string> response;
  if (connect(socket_file, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(socket_file, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      std::string text;
      char buffer[4096];
      ssize_t got = 0;
      while ((got = recv(socket_file, buffer, sizeof buffer, 0)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
      }
      if (got == 0) {
        response = std::move(text);
      }
    }
  }
  close(socket_file);
  return response;
}

// A loopback port that no one listened on a moment ago.
int FreePort() {
  const int socket_file = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (socket_file >= 0 &&
      bind(socket_file, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket_file, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (socket_file >= 0) {
    close(socket_file);
  }
  return port;
}

// A program started in the background, stopped by its process id when the test ends, however
// it ends.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& command, const std::string& log) {
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
        _exit(127);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess() { Stop(); }

  bool started() const { return pid_ > 0; }
  // True while it runs.
  bool running() {
    if (pid_ <= 0) {
      return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Asks it to end, and makes it after five seconds.
  void Stop() {
    if (pid_ <= 0) {
      return;
    }
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// What the node exporter at `exporter`, serving only the textfile folder `textfiles`, answers
// for /metrics; nothing when it never answered (its log is at `log`).
std::optional<std::string> ScrapeTextfiles(const std::string& exporter,
                                           const std::string& textfiles, const std::string& log) {
  // Another program may take the port between its test and the exporter's start; the
  // exporter then ends at once, and the next port is tried.
  std::optional<std::string> response;
  for (int attempt = 0; attempt < 3 && !response; ++attempt) {
    const int port = FreePort();
    if (port <= 0) {
      continue;
    }
    BackgroundProcess server({exporter, "--collector.disable-defaults", "--collector.textfile",
                              "--collector.textfile.directory=" + textfiles,
                              "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                             log);
    for (int wait = 0; wait < 100 && !response && server.running(); ++wait) {
      response = HttpGet(port, "/metrics");
      if (!response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    server.Stop();
  }
  return response;
}

// The metrics as a collector serves them: the node exporter's textfile collector reads the
// file that --output wrote and serves its rows beside its own, without a complaint. A name
// defined twice must not make a series twice, which the exporter would drop.
TEST_F(ProgramTest, NodeExporterServesTheMetricsFile) {
  if (test::kWindowsProgram) {
    GTEST_SKIP() << "the node exporter is a Linux program";
  }
  const std::optional<std::string> exporter = test::FindProgram("prometheus-node-exporter");
  if (!exporter) {
    GTEST_SKIP() << "prometheus-node-exporter is not installed";
  }
  StageExamples();
  // The second RealTimeShield row gets no status line (the first takes it), and is older.
  dir_.Stage("Vantorel.cfg",
             ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Vantorel.cfg") +
                 "RealTimeShield STR On 0\n");
  const std::string textfiles = dir_.Stage("textfiles", Staged::Folder());
  const test::ProgramResult run = Run(
      {"--format=prometheus", "--output=" + ProgramPath(dir_.path(), "textfiles/halvecote.prom")});
  ASSERT_EQ(run.status, 4) << run.err;
  ASSERT_EQ(FolderEntries(textfiles), std::vector<std::string>{"halvecote.prom"});

  const std::string log = DefaultFilePath(dir_.path(), "exporter.log");
  const std::optional<std::string> response = ScrapeTextfiles(*exporter, textfiles, log);
  ASSERT_TRUE(response) << "the exporter never answered:\n" << ReadFile(log);
  EXPECT_TRUE(response->starts_with("HTTP/1.0 200") || response->starts_with("HTTP/1.1 200"))
      << *response;
  for (const char* line : {
           "halvecote_check_success 1",
           "halvecote_exit_status 4",
           "halvecote_rows{result=\"older\"} 4",
           "halvecote_rows{result=\"newer\"} 1",
           // The exporter gives every series of a metric the same labels, empty where a
           // series has none, which Prometheus takes for no label.
           "halvecote_row_compliant{name=\"RealTimeShield\",occurrence=\"\",type=\"STR\"} 0",
           "halvecote_row_compliant{name=\"RealTimeShield\",occurrence=\"2\",type=\"STR\"} 0",
           "halvecote_row_compliant{name=\"ServiceRunning\",occurrence=\"\",type=\"STR\"} 1",
           "node_textfile_scrape_error 0",
       }) {
    EXPECT_NE(response->find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n"
                                                                                  << *response;
  }
}

// A reference version file that cannot be read stops no check, so no failure names it: the
// policy's own series do, in a single check's metrics and once in a fleet's.
TEST_F(ProgramTest, MetricsNameAnUnreadableReferenceFile) {
  StageExamples();
  std::filesystem::remove(DefaultFilePath(dir_.path(), "Brenmoor.cfg"));
  dir_.Stage("dumps/WS-1.txt",
             ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt"));
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a single check",
       {"--format=prometheus"},
       {"halvecote_check_success 1", "halvecote_policy_file_unreadable{file=\"definitions\"} 0",
        "halvecote_policy_file_unreadable{file=\"references\"} 1"}},
      {"a fleet",
       {"--fleet", "--format=prometheus", ProgramPath(dir_.path(), "dumps")},
       {"halvecote_check_success{machine=\"WS-1\"} 1",
        "halvecote_policy_file_unreadable{file=\"definitions\"} 0",
        "halvecote_policy_file_unreadable{file=\"references\"} 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult result = Run(c.args);
    for (const std::string& line : c.lines) {
      EXPECT_NE(result.out.find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                        << result.out;
    }
    EXPECT_EQ(result.out.find("halvecote_check_failure"), std::string::npos) << result.out;
  }
}

// Two fleets' runs, a site each, whose files one node exporter serves: what each run says once
// carries its file, so the exporter serves both without a complaint, and each site's counts,
// build info and policy stand apart.
TEST_F(ProgramTest, NodeExporterServesTheFilesOfTwoFleets) {
  if (test::kWindowsProgram) {
    GTEST_SKIP() << "the node exporter is a Linux program";
  }
  const std::optional<std::string> exporter = test::FindProgram("prometheus-node-exporter");
  if (!exporter) {
    GTEST_SKIP() << "prometheus-node-exporter is not installed";
  }
  StageExamples();
  const std::string example =
      ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/Brenmoor.txt");
  constexpr std::int64_t kNow = 1797152703;
  const std::time_t written = kNow - 3600;
  dir_.Stage("site-a/A-1.txt", Staged(example).ModifiedAt(written));
  dir_.Stage("site-a/A-2.txt", Staged(example).ModifiedAt(written));
  dir_.Stage("site-b/B-1.txt", Staged(example).ModifiedAt(written));
  const std::string textfiles = dir_.Stage("textfiles", Staged::Folder());
  struct Site {
    const char* folder;
    std::string output;
  };
  const Site sites[] = {{"site-a", ProgramPath(dir_.path(), "textfiles/site-a.prom")},
                        {"site-b", ProgramPath(dir_.path(), "textfiles/site-b.prom")}};
  for (const Site& site : sites) {
    const test::ProgramResult run =
        RunAt("UTC", kNow,
              {"--fleet", "--format=prometheus", "--output=" + site.output,
               ProgramPath(dir_.path(), site.folder)});
    ASSERT_EQ(run.status, 1) << run.err;
  }

  const std::string log = DefaultFilePath(dir_.path(), "exporter.log");
  const std::optional<std::string> response = ScrapeTextfiles(*exporter, textfiles, log);
  ASSERT_TRUE(response) << "the exporter never answered:\n" << ReadFile(log);
  EXPECT_TRUE(response->starts_with("HTTP/1.0 200") || response->starts_with("HTTP/1.1 200"))
      << *response;
  std::vector<std::string> lines = {"node_textfile_scrape_error 0",
                                    "halvecote_check_success{machine=\"A-1\"} 1",
                                    "halvecote_check_success{machine=\"B-1\"} 1"};
  for (const Site& site : sites) {
    const std::string output = "output=\"" + site.output + "\"";
    const std::string machines = std::string(site.folder) == "site-a" ? "2" : "1";
    // The exporter writes a value this large in exponent form.
    lines.push_back("halvecote_fleet_run_timestamp_seconds{" + output + "} 1.797152703e+09");
    lines.push_back("halvecote_fleet_machines{" + output + ",state=\"not_compliant\"} " + machines);
    lines.push_back("halvecote_policy_problems{" + output + "} 0");
    lines.push_back("halvecote_build_info{" + output + ",version=\"" + std::string(kVersion) +
                    "\"} 1");
  }
  for (const std::string& line : lines) {
    EXPECT_NE(response->find("\n" + line + "\n"), std::string::npos) << line << "\n" << *response;
  }
}

}  // namespace
}  // namespace halvecote
