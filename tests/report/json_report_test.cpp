#include "report/json_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/unicode.hpp"
#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeDisk;
using test::FakePaths;
using test::ScopedTimeZone;

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC, 04:05:03 in New York

// Runs a check over the files on `disk` in New York's zone and renders its JSON report, with
// the exit status that the program would give.
std::string Render(FakeDisk& disk, const ReferenceVersions& given = {}) {
  const ScopedTimeZone new_york("EST5EDT");
  const CheckOutcome outcome = test::CheckFakeDisk(disk, platform::SystemTimeZone(), kNow, given);
  test::StringOutput out;
  WriteJsonReport(outcome, "WS-0142", out);
  return out.text();
}

// The report parsed; the test fails unless it is one line, ending in a line feed.
Json Parse(const std::string& text) {
  EXPECT_TRUE(text.ends_with('\n'));
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  return Json::parse(text);
}

TEST(JsonReport, RendersTheExamplesWithEveryMemberInOrder) {
  FakeDisk disk;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  disk.files["refs"] = {test::ReadFile(examples + "Brenmoor.cfg")};
  disk.files["defs"] = {test::ReadFile(examples + "Vantorel.cfg")};
  disk.files["status"] = {test::ReadFile(examples + "Brenmoor.txt")};
  ASSERT_FALSE(disk.files["status"].text.empty());
  // Ordered objects compare their members in order, so a member out of place fails.
  const Json expected = Json::parse(R"({
    "program": "halvecote-check", "version": ")" +
                                    std::string(kVersion) + R"(",
    "host": "WS-0142", "checked_at": "2026-12-13T09:05:03Z",
    "files": {"definitions": {"path": "defs", "read": true, "error": null, "modified": null},
              "references": {"path": "refs", "read": true, "error": null, "modified": null},
              "status": {"path": "status", "read": true, "error": null, "modified": null}},
    "references": {"EngineVer": "1.1.24090.11", "ProductVer": "4.18.24090.11",
                   "SignatureVer": "1.421.512.0", "NISEngineVer": "1.1.24090.11"},
    "messages": ["Unknown Record: ProductLabel"],
    "attributes": [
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
    ],
    "older": 3, "newer": 1, "exit_status": 3})");
  EXPECT_EQ(Parse(Render(disk)), expected);
}

// One row of each type with each result it can have, and the rows' texts as the files gave
// them: a VER row's desired text is its resolved reference, a D_T row's stays its days.
TEST(JsonReport, DescribesEachTypeAndResult) {
  FakeDisk disk;
  disk.files["defs"] = {
      "IntPass INT 5 0\nIntOld INT 5 0\nIntFlag INT 5 1\nIntUnnamed INT 5 0\n"
      "StrPass STR On 0\nStrOld STR On 0\nStrEmptied STR On 0\n"
      "VerPass VER EngineVer 0\nVerOld VER 2.0 0\nVerNew VER 2.0 0\nVerFlag VER 2.0 1\n"
      "DtPass D_T -7 0\nDtOld D_T -7 0\nDtNoDays D_T week 0\nDtFlag D_T -7 1\n"};
  disk.files["status"] = {
      "IntPass    : 5\nIntOld     : 6\nIntFlag    : 6\n"
      "StrPass    : On\nStrOld     : Off\nStrEmptied :\n"
      "VerPass    : 3.1.0\nVerOld     : 1.9\nVerNew     : 2.0.1\nVerFlag    : 1.0\n"
      "DtPass     : 12/6/2026 4:05:03 AM\nDtOld      : 12/6/2026 4:05:02 AM\n"
      "DtNoDays   : 12/6/2026 4:05:03 AM\nDtFlag     : 1/1/2020 1:00:00 AM\n"};
  const Json report = Parse(Render(disk, {"3.1", "", "", ""}));
  const char* const expected[] = {
      R"({"name": "IntPass", "type": "INT", "desired": "5", "actual": "5", "result": "compliant", "reason": null})",
      R"({"name": "IntOld", "type": "INT", "desired": "5", "actual": "6", "result": "older", "reason": "above_maximum"})",
      R"({"name": "IntFlag", "type": "INT", "desired": "5", "actual": "6", "result": "ignored", "reason": "ignore_flag"})",
      // No status line named it: no value, and no number to compare.
      R"({"name": "IntUnnamed", "type": "INT", "desired": "5", "actual": null,
          "result": "older", "reason": "no_status_line"})",
      R"({"name": "StrPass", "type": "STR", "desired": "On", "actual": "On",
          "result": "compliant", "reason": null})",
      R"({"name": "StrOld", "type": "STR", "desired": "On", "actual": "Off", "result": "older", "reason": "differs"})",
      R"({"name": "StrEmptied", "type": "STR", "desired": "On", "actual": "",
          "result": "ignored", "reason": "empty_value"})",
      R"({"name": "VerPass", "type": "VER", "desired": "3.1", "actual": "3.1.0",
          "result": "compliant", "reason": null})",
      R"({"name": "VerOld", "type": "VER", "desired": "2.0", "actual": "1.9", "result": "older", "reason": "lower_version"})",
      R"({"name": "VerNew", "type": "VER", "desired": "2.0", "actual": "2.0.1",
          "result": "newer", "reason": "higher_version"})",
      R"({"name": "VerFlag", "type": "VER", "desired": "2.0", "actual": "1.0",
          "result": "ignored", "reason": "ignore_flag"})",
      // The threshold is seven days before 04:05:03 in New York, on either side of a second.
      R"({"name": "DtPass", "type": "D_T", "desired": "-7", "actual": "12/6/2026 4:05:03 AM",
          "result": "compliant", "reason": null, "threshold": "2026-12-06T04:05:03-05:00", "reading": "2026-12-06T04:05:03-05:00"})",
      R"({"name": "DtOld", "type": "D_T", "desired": "-7", "actual": "12/6/2026 4:05:02 AM",
          "result": "older", "reason": "before_threshold", "threshold": "2026-12-06T04:05:03-05:00", "reading": "2026-12-06T04:05:02-05:00"})",
      R"({"name": "DtNoDays", "type": "D_T", "desired": "week",
          "actual": "12/6/2026 4:05:03 AM", "result": "older", "reason": "no_threshold", "threshold": null, "reading": null})",
      R"({"name": "DtFlag", "type": "D_T", "desired": "-7", "actual": "1/1/2020 1:00:00 AM",
          "result": "ignored", "reason": "ignore_flag", "threshold": null, "reading": null})",
  };
  const Json& attributes = report.at("attributes");
  ASSERT_EQ(attributes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(attributes[i], Json::parse(expected[i]));
  }
  EXPECT_EQ(report.at("older"), 6);
  EXPECT_EQ(report.at("newer"), 1);
  EXPECT_EQ(report.at("exit_status"), 6);
  EXPECT_EQ(report.at("references"),
            Json::parse(R"({"EngineVer": "3.1", "ProductVer": "", "SignatureVer": "",
                            "NISEngineVer": ""})"));
}

// Files hold bytes: a byte that is no UTF-8 becomes U+FFFD, control characters are escaped,
// and everything else, UTF-8 beyond ASCII included, stays as it was.
TEST(JsonReport, WritesAnyBytesAsValidJson) {
  FakeDisk disk;
  disk.files["defs"] = {
      "Bad\xFFName STR caf\xC3\xA9\x01 0\n"
      "Cut\xE2\x82 STR \xCE\xA9 0\n"};
  disk.files["status"] = {
      "Bad\xFFName : caf\xC3\xA9\x01\r\n"
      "Cut\xE2\x82  : tab\there\rbell\x07 del\x7F\n"
      "Tab\tName  : 1\n"};
  const std::string text = Render(disk);
  // Only the last byte is a line feed, no other byte is a control character, and the whole
  // is UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    EXPECT_GE(static_cast<unsigned char>(text[i]), 0x20) << "byte " << i << " of " << text;
  }
  EXPECT_TRUE(Utf8ToUtf16(text).has_value()) << text;
  EXPECT_NE(text.find(R"("actual":"tab\there\rbell\u0007 del)"
                      "\x7F"
                      R"(")"),
            std::string::npos)
      << text;

  const Json report = Parse(text);
  const Json& attributes = report.at("attributes");
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].at("name"), "Bad\xEF\xBF\xBDName");
  EXPECT_EQ(attributes[0].at("desired"), "caf\xC3\xA9\x01");
  EXPECT_EQ(attributes[0].at("actual"), "caf\xC3\xA9\x01");
  EXPECT_EQ(attributes[0].at("result"), "compliant");
  // A sequence cut short is one U+FFFD.
  EXPECT_EQ(attributes[1].at("name"), "Cut\xEF\xBF\xBD");
  EXPECT_EQ(attributes[1].at("desired"), "\xCE\xA9");
  EXPECT_EQ(attributes[1].at("actual"), "tab\there\rbell\x07 del\x7F");
  EXPECT_EQ(report.at("messages"),
            Json::parse(R"(["Error Reading Brenmoor.cfg", "Unknown Record: Tab\tName"])"));
}

// The files that could not be read, and what the report then says about the rows.
TEST(JsonReport, TellsWhichFilesWereNotReadAndWhy) {
  const std::string defs = "Mode STR On 0\nSig VER SignatureVer 0\n";
  const std::string status = "Mode      : On\nSig       : 1.0\n";
  const std::string missing = platform::ErrorText(ENOENT);
  const std::string broken = platform::ErrorText(EIO);
  struct Case {
    const char* label;
    std::map<std::string, test::FakeFile> files;
    const char* read;      // refs, defs, status: 'y' read, 'n' missing, 'b' broke off
    std::string messages;  // as a JSON array
    std::string actuals;   // as a JSON array
    int exit_status;
  };
  const Case cases[] = {
      {"no reference file: the signature reference stays empty",
       {{"defs", {defs}}, {"status", {status}}},
       "nyy",
       R"(["Error Reading Brenmoor.cfg"])",
       R"(["On", "1.0"])",
       0},
      {"a reference file that breaks off",
       {{"refs", {"Version 1.0\n", 4}}, {"defs", {defs}}, {"status", {status}}},
       "byy",
       R"(["Error Reading Brenmoor.cfg"])",
       R"(["On", "1.0"])",
       0},
      {"no definition file: no rows, and the check did not run",
       {{"refs", {"Version 1.0\n"}}, {"status", {status}}},
       "yny",
       R"(["Error Reading Vantorel.cfg", "Unknown Record: Mode", "Unknown Record: Sig"])",
       "[]",
       kExitInputUnreadable},
      {"no status file: no rows, and the check did not run",
       {{"refs", {"Version 1.0\n"}}, {"defs", {defs}}},
       "yyn",
       R"(["Error Reading status"])",
       "[]",
       kExitInputUnreadable},
      {"a status file that breaks off counts as one that could not be read",
       {{"refs", {"Version 1.0\n"}}, {"defs", {defs}}, {"status", {status, 20}}},
       "yyb",
       R"(["Error Reading status"])",
       "[]",
       kExitInputUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files = c.files;
    const Json report = Parse(Render(disk));
    const char* const names[] = {"references", "definitions", "status"};
    const char* const paths[] = {"refs", "defs", "status"};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(names[k]);
      // Files held in memory have no modification time.
      Json file = {{"path", paths[k]},
                   {"read", c.read[k] == 'y'},
                   {"error", nullptr},
                   {"modified", nullptr}};
      if (c.read[k] != 'y') {
        file["error"] = c.read[k] == 'n' ? missing : broken;
      }
      EXPECT_EQ(report.at("files").at(names[k]), file);
    }
    EXPECT_EQ(report.at("messages"), Json::parse(c.messages));
    Json actuals = Json::array();
    for (const Json& attribute : report.at("attributes")) {
      actuals.push_back(attribute.at("actual"));
    }
    EXPECT_EQ(actuals, Json::parse(c.actuals));
    EXPECT_EQ(report.at("exit_status"), c.exit_status);
  }
}

}  // namespace
}  // namespace halvecote
