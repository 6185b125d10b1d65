// End-to-end runs of the built program in a scratch folder, with the input files under
// their default names, comparing standard output and the exit status byte for byte. The same
// tests run against the Windows program under wine (see test_util.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "halvecote_config.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Json = nlohmann::ordered_json;
using testing::DefaultFilePath;
using testing::ProgramPath;
using testing::RunProgram;
using testing::ScopedTempDir;

class ProgramTest : public ::testing::Test {
 protected:
  void Stage(const std::string& name, const std::string& content) {
    const std::filesystem::path path = DefaultFilePath(dir_.path(), name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
  }

  testing::ProgramResult Run(const std::vector<std::string>& args = {},
                             const std::vector<std::string>& environment = {}) {
    return RunProgram(dir_.path(), args, environment);
  }

  testing::ProgramResult RunAt(const char* zone, std::int64_t now,
                               const std::vector<std::string>& args = {}) {
    return testing::RunProgramAt(dir_.path(), args, zone, now);
  }

  void StageExamples() {
    for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
      Stage(name, testing::ReadFile(std::string(HALVECOTE_SOURCE_DIR) + "/examples/" + name));
    }
  }

  ScopedTempDir dir_;
};

constexpr char kHeader[] =
    "                  Attribute Name             Desired Value              Actual Value\n";
constexpr char kOlderTitle[] = "------ Non Compliant / Older Version ------\n";

// One report line: the three columns right-aligned.
std::string Row(const std::string& name, const std::string& desired, const std::string& actual) {
  return std::string(32 - name.size(), ' ') + name + " " + std::string(25 - desired.size(), ' ') +
         desired + " " + std::string(25 - actual.size(), ' ') + actual + "\n";
}

TEST_F(ProgramTest, RunsTheBundledExamples) {
  StageExamples();
  const testing::ProgramResult result = Run();
  EXPECT_EQ(result.out, std::string("Unknown Record: ProductLabel\n") + kHeader + kOlderTitle +
                            "            ScannerEngineVersion              1.1.24090.11"
                            "               1.1.24080.9\n"
                            "                  RealTimeShield                        On"
                            "                       Off\n"
                            "                QuarantinedItems                        10"
                            "                        12\n");
  EXPECT_EQ(result.status, 3);
}

TEST_F(ProgramTest, TypicalRunListsTheOlderEngine) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "EngineVersion 1.1.24090.11\r\nPlatformVersion 4.18.1\r\n"
        "Version 1.421.0.0\r\n");
  Stage("Vantorel.cfg", "ScannerEngineVersion VER EngineVer 0\nPendingRestarts INT 2 0\n");
  Stage("fresh.txt", "ScannerEngineVersion : 1.1.24080.9\r\nPendingRestarts : 1\r\n");
  const testing::ProgramResult result = Run({ProgramPath(dir_.path(), "fresh.txt")});
  EXPECT_EQ(result.out, std::string(kHeader) + kOlderTitle +
                            "            ScannerEngineVersion              1.1.24090.11"
                            "               1.1.24080.9\n");
  EXPECT_EQ(result.status, 1);
}

// Which reference each VER row ends up with, for each way of giving the arguments. The
// reference file offers 9.9.9 for both engines, 8.8.8 for the product, 7.7.7 for signatures.
TEST_F(ProgramTest, ArgumentsAndReferenceFileTakeTheirTurns) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "EngineVersion 9.9.9\nPlatformVersion 8.8.8\nVersion 7.7.7\n");
  Stage("Vantorel.cfg",
        "Engine VER EngineVer 0\nProduct VER ProductVer 0\nSignature VER SignatureVer 0\n"
        "NetEngine VER NISEngineVer 0\n");
  // Every actual version is 0, so every row with a non-empty reference is listed.
  Stage("Brenmoor.txt", "Engine    : 0\nProduct   : 0\nSignature : 0\nNetEngine : 0\n");
  auto row = [](const std::string& name, const std::string& desired) {
    std::string line(32 - name.size(), ' ');
    line += name + " " + std::string(25 - desired.size(), ' ') + desired + " " +
            std::string(24, ' ') + "0\n";
    return line;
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
    const testing::ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + c.rows);
    const int listed = static_cast<int>(std::count(c.rows.begin(), c.rows.end(), '\n'));
    EXPECT_EQ(result.status, listed);
  }
}

TEST_F(ProgramTest, EmptyFirstArgumentIsUsedAsThePath) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1.0\n");
  Stage("Vantorel.cfg", "Mode STR Normal 0\n");
  Stage("Brenmoor.txt", "Mode      : Normal\n");
  EXPECT_EQ(Run().status, 0);
  // No status file is read, so the text row has an empty actual value and fails.
  const testing::ProgramResult result = Run({""});
  EXPECT_EQ(result.out, std::string(kHeader) + kOlderTitle +
                            "                            Mode                    Normal"
                            "                          \n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(ProgramTest, MessagesComeInReaderOrderBeforeTheReport) {
  Stage("Brenmoor.cfg", "Colour 1\n");
  Stage("Vantorel.cfg", "Mode str Normal 0\n");
  Stage("Brenmoor.txt", "Stranger  : 1\nMode      : 1\n");
  const testing::ProgramResult result = Run();
  EXPECT_EQ(result.out, std::string("Invalid Attribute Name: Colour\n"
                                    "Unsupported Type\n"
                                    "Unknown Record: Stranger\n") +
                            kHeader + kOlderTitle +
                            "                            Mode                    Normal"
                            "                         1\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(ProgramTest, AllCompliantPrintsNothing) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1.2\n");
  Stage("Vantorel.cfg", "Sig VER SignatureVer 0\nLimit INT 5 0\nSkipped STR x 1\n");
  Stage("Brenmoor.txt", "Sig       : 1.2.0\nLimit     : 5\n");
  const testing::ProgramResult result = Run();
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(ProgramTest, MissingFilesAreReportedAndAMissingDefinitionFileFails) {
  const testing::ProgramResult result = Run();
  EXPECT_EQ(result.out, "Error Reading Brenmoor.cfg\nError Reading Vantorel.cfg\n");
  EXPECT_EQ(result.status, 66);
}

// A D_T row that fails shows the moment it had to reach, in the program's own layout. The
// expected text is made with the C library's strftime from the clock around the run.
TEST_F(ProgramTest, FailingDateRowShowsItsThreshold) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1\n");
  Stage("Vantorel.cfg", "LastScan D_T -7 0\n");
  Stage("Brenmoor.txt", "LastScan  : 1/2/2020 3:04:05 PM\n");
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
  const testing::ProgramResult result = Run({}, {"TZ=UTC"});
  const std::time_t after = std::time(nullptr);
  const std::string head = std::string(kHeader) + kOlderTitle;
  EXPECT_TRUE(result.out == head + threshold_at(before) || result.out == head + threshold_at(after))
      << result.out << "\nexpected:\n"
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
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    Stage("Vantorel.cfg", c.definitions);
    Stage("Brenmoor.txt", c.status);
    const testing::ProgramResult result = RunAt(c.zone, c.now);
    EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + c.rows);
    EXPECT_EQ(result.status, std::count(c.rows.begin(), c.rows.end(), '\n'));
  }
}

// Files written on Windows: CR LF line ends, a last line ending in CR alone, and ^Z bytes,
// which a text-mode read there would take for the end of the file.
TEST_F(ProgramTest, WindowsLineEndsAndControlZAreReadAsData) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1.2\r\n");
  Stage("Vantorel.cfg",
        "Mode STR Normal 0\r\nSig VER SignatureVer 0\r\nLimit INT 5 0\r\nLast STR x 0\r\n");
  Stage("Brenmoor.txt",
        "Mode      : Nor\x1A"
        "mal\r\n"
        "Sig       : 1.2\r\n"
        "\x1A\r\n"
        "Last      : x\r\r\n"
        "Limit     : 9\r");
  const testing::ProgramResult result = Run();
  // Of CR CR LF only the CR before the LF is a line end: the value keeps the other.
  EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) +
                            Row("Mode", "Normal",
                                "Nor\x1A"
                                "mal") +
                            Row("Limit", "5", "9") + Row("Last", "x", "x\r"));
  EXPECT_EQ(result.status, 3);
}

// A status file in a folder whose name has spaces and letters beyond ASCII, one of them (Ω)
// outside the Windows ANSI code page; a reference version beyond ASCII is printed as given.
TEST_F(ProgramTest, FirstArgumentMayNameAFolderBeyondAscii) {
  Stage("Brenmoor.cfg",
        "\xEF\xBB\xBF"
        "Version 1.2\n");
  Stage("Vantorel.cfg", "Mode STR Normal 0\nSig VER SignatureVer 0\n");
  const std::string status = "dossier été Ω/Brenmoor.txt";
  Stage(status, "Mode      : Normal\nSig       : 1.0\n");
  // An unread status file would leave Mode empty, and list it.
  const testing::ProgramResult result = Run({ProgramPath(dir_.path(), status), "", "", "1.2-Ω"});
  EXPECT_EQ(result.out, kHeader + std::string(kOlderTitle) + Row("Sig", "1.2-Ω", "1.0"));
  EXPECT_EQ(result.status, 1);
}

// The JSON report of the examples from the program itself: its host name, its moment and
// the local offset of a threshold come from the system it runs on, and a tool reads the
// whole of standard output as one object.
TEST_F(ProgramTest, JsonRunOnTheExamples) {
  StageExamples();
  // 2026-12-13 09:05:03 UTC, 04:05:03 in New York.
  const testing::ProgramResult result = RunAt("EST5EDT", 1797152703, {"--format=json"});
  EXPECT_EQ(result.status, 3);
  ASSERT_TRUE(result.out.ends_with('\n'));
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
  const Json report = Json::parse(result.out);
  EXPECT_EQ(report.at("host"), testing::ExpectedHostName());
  EXPECT_EQ(report.at("checked_at"), "2026-12-13T09:05:03Z");
  // The path as the program names it, which on Windows has backslashes to escape.
  EXPECT_EQ(report.at("files").at("status").at("path"), ProgramPath(dir_.path(), "Brenmoor.txt"));
  EXPECT_EQ(report.at("files").at("status").at("read"), true);
  EXPECT_EQ(report.at("messages"), Json::parse(R"(["Unknown Record: ProductLabel"])"));
  const Json& attributes = report.at("attributes");
  ASSERT_EQ(attributes.size(), 31u);
  EXPECT_EQ(attributes[27], Json::parse(R"({
      "name": "LastQuickScan", "type": "D_T", "desired": "-3650",
      "actual": "12/8/2026 11:02:44 PM", "result": "compliant",
      "threshold": "2016-12-15T04:05:03-05:00"})"));
  EXPECT_EQ(report.at("older"), 3);
  EXPECT_EQ(report.at("newer"), 1);
  EXPECT_EQ(report.at("exit_status"), 3);
}

// The plugin form of the examples, and of a run whose definition file is missing.
TEST_F(ProgramTest, NagiosRunOnTheExamples) {
  StageExamples();
  const testing::ProgramResult result = Run({"--format=nagios"});
  EXPECT_EQ(result.out,
            "HALVECOTE CRITICAL - 3 older, 1 newer of 26 checked"
            " | older=3;;0;0;63 newer=1;0;;0;63 checked=26;;;0;63\n"
            "ScannerEngineVersion: desired 1.1.24090.11, actual 1.1.24080.9\n"
            "RealTimeShield: desired On, actual Off\n"
            "QuarantinedItems: desired 10, actual 12\n"
            "NetworkShieldEngine: desired 1.1.24090.11, actual 1.1.24100.2\n");
  EXPECT_EQ(result.status, 2);

  std::filesystem::remove(DefaultFilePath(dir_.path(), "Vantorel.cfg"));
  const testing::ProgramResult unknown = Run({"--format=nagios"});
  // The default path, which off Windows is relative to the working folder.
  EXPECT_EQ(unknown.out, "HALVECOTE UNKNOWN - cannot read " + std::string(kDataFolder) +
                             "Vantorel.cfg: No such file or directory\n");
  EXPECT_EQ(unknown.status, 3);
}

}  // namespace
}  // namespace halvecote
