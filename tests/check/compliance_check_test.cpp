#include "check/compliance_check.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/fake_io.hpp"
#include "report/text_report.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

// A row's moments; a row without any reads as one whose moments are all missing.
DateMoments MomentsOf(const RowOutcome& row) { return row.moments ? *row.moments : DateMoments{}; }

using test::kHeader;
using test::kOlderTitle;
using test::Row;

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC

using test::FakeDisk;
using test::FakeFile;
using test::FakePaths;

struct Outcome {
  std::string out;  // messages, then the report
  int listed = 0;
  bool definitions_unreadable = false;
  bool status_unreadable = false;
  ReferenceVersions references;
};

Outcome RunWith(FakeDisk& disk, const ReferenceVersions& given = {}) {
  test::StringOutput out;
  MessageLog messages(MessageLog::kKeepAll, &out);
  ComplianceCheck check(FakePaths(), given, TimeZone::Fixed(0), messages, disk.Opener());
  const CheckOutcome result = check.RunCheck({kNow, std::nullopt});
  WriteReport(result, false, out);
  Outcome outcome;
  outcome.listed = result.older;
  outcome.out = out.text();
  outcome.definitions_unreadable = result.file(InputKind::kDefinitions).state != FileState::kRead;
  outcome.status_unreadable = result.file(InputKind::kStatus).state != FileState::kRead;
  outcome.references = result.references;
  return outcome;
}

TEST(RunCheck, ReadsTheFilesInOrderAndDecides) {
  FakeDisk disk;
  disk.files["refs"] = {
      "\xEF\xBB\xBF"
      "EngineVersion 2.0\nOops 1\n"};
  disk.files["defs"] = {"Engine VER EngineVer 0\nMode Str On 0\nFine INT 5 0\n"};
  disk.files["status"] = {"Engine    : 1.9\nMode      : On\nNope      : 1\nFine      : 5\n"};
  const Outcome outcome = RunWith(disk);
  // The row of unsupported type is an INT row, and "On" is no number.
  EXPECT_EQ(outcome.out, std::string("Invalid Attribute Name: Oops\nUnsupported Type\n"
                                     "Unknown Record: Nope\n") +
                             kHeader + kOlderTitle + Row("Engine", "2.0", "1.9") +
                             Row("Mode", "On", "On"));
  EXPECT_EQ(outcome.listed, 2);
  EXPECT_FALSE(outcome.definitions_unreadable);
}

// Files that cannot be opened, or that break off while being read.
TEST(RunCheck, HandlesFilesThatCannotBeRead) {
  // The signature reference stays empty unless the reference file is read, so its row is then
  // only newer than desired and not listed.
  const std::string refs =
      "\xEF\xBB\xBF"
      "EngineVersion 2.0\nColour red\nVersion 3.3\n";
  const std::string defs = "Engine VER EngineVer 0\nSig VER SignatureVer 0\nMode STR On 0\n";
  const std::string status = "Engine    : 1.9\nSig       : 3.3\nMode      : On\n";
  struct Case {
    const char* label;
    ReferenceVersions given;
    std::map<std::string, FakeFile> files;
    std::string out;
    int listed;
    bool definitions_unreadable;
    bool status_unreadable = false;
  };
  const Case cases[] = {
      {"all read",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\n" + std::string(kHeader) + kOlderTitle +
           Row("Engine", "2.0", "1.9"),
       1,
       false},
      {"no reference file: the references stay as given",
       {"2.5", "", "", ""},
       {{"defs", {defs}}, {"status", {status}}},
       "Error Reading Brenmoor.cfg\n" + std::string(kHeader) + kOlderTitle +
           Row("Engine", "2.5", "1.9"),
       1,
       false},
      {"a reference file failing after some pairs keeps none of them",
       {"2.5", "", "", ""},
       {{"refs", {refs, 34}}, {"defs", {defs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Brenmoor.cfg\n" + std::string(kHeader) +
           kOlderTitle + Row("Engine", "2.5", "1.9"),
       1,
       false},
      {"no definition file: nothing is listed",
       {},
       {{"refs", {refs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\n"
       "Unknown Record: Engine\nUnknown Record: Sig\nUnknown Record: Mode\n",
       0,
       true},
      {"a definition file failing mid-row: nothing is listed",
       {},
       {{"refs", {refs}}, {"defs", {defs, 30}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\n"
       "Unknown Record: Engine\nUnknown Record: Sig\nUnknown Record: Mode\n",
       0,
       true},
      // Without the machine's values no row may be listed, and none may pass.
      {"no status file: nothing is listed",
       {},
       {{"refs", {refs}}, {"defs", {defs}}},
       "Invalid Attribute Name: Colour\nError Reading status\n",
       0,
       false,
       true},
      {"a status file failing mid-line counts as one that could not be read",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {status, 20}}},
       "Invalid Attribute Name: Colour\nError Reading status\n",
       0,
       false,
       true},
      {"a status file failing after an unknown name keeps its message",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {"Stranger  : 1\n" + status, 20}}},
       "Invalid Attribute Name: Colour\nUnknown Record: Stranger\nError Reading status\n",
       0,
       false,
       true},
      {"an empty status file is read: every value is empty",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {""}}},
       "Invalid Attribute Name: Colour\n" + std::string(kHeader) + kOlderTitle +
           Row("Engine", "2.0", "") + Row("Sig", "3.3", "") + Row("Mode", "On", ""),
       3,
       false},
      {"neither definitions nor status",
       {},
       {{"refs", {refs}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\nError Reading status\n",
       0,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files = c.files;
    const Outcome outcome = RunWith(disk, c.given);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.listed, c.listed);
    EXPECT_EQ(outcome.definitions_unreadable, c.definitions_unreadable);
    EXPECT_EQ(outcome.status_unreadable, c.status_unreadable);
  }
}

// Every row ends with a state, and every row that is not compliant or not checked says why.
TEST(RunCheck, DecidesEveryRowWithItsReason) {
  FakeDisk disk;
  disk.files["defs"] = {
      "Pass INT 5 0\n"         // 5 <= 5
      "Fail INT 5 0\n"         // 6 > 5
      "Ignored INT 5 1\n"      // would fail, but is ignored
      "Newer VER 1.0 0\n"      // 1.1 > 1.0: not compliant, not listed
      "Unread INT 5 0\n"       // no value: no number to compare
      "Old D_T -7 0\n"         // shows its threshold while it fails
      "Fresh D_T -7 0\n"       // keeps its days
      "NoDays D_T week 0\n"    // no threshold to show: keeps its text
      "Unlimited INT 999 0\n"  // 4294967295 counts as 1000, and is shown as read
      "Emptied STR x 0\n"      // an empty status value ignores the row...
      "Text STR On 0\n"
      "Lower VER 2.0 0\n"
      "Word INT 5 0\n"
      "Culture D_T -7 0\n"};  // a day-first date is no time in the layout
  disk.files["status"] = {
      "Pass      : 5\nFail      : 6\nIgnored   : 6\nNewer     : 1.1\n"
      "Old       : 1/1/2020 1:00:00 AM\nFresh     : 1/1/2030 1:00:00 AM\n"
      "NoDays    : 1/1/2030 1:00:00 AM\nUnlimited : 4294967295\nEmptied   :\n"
      "Emptied   : x\n"  // ...for good
      "Text      : Off\nLower     : 1.9\nWord      : many\nCulture   : 08.12.2026 23:02:44\n"};
  struct Expected {
    const char* name;
    RowState state;
    std::optional<std::string_view> reason;
    std::string shown_desired;
  };
  const Expected expected[] = {
      {"Pass", RowState::kCompliant, std::nullopt, "5"},
      {"Fail", RowState::kOlder, "above_maximum", "5"},
      {"Ignored", RowState::kIgnored, "ignore_flag", "5"},
      {"Newer", RowState::kNewer, "higher_version", "1.0"},
      {"Unread", RowState::kOlder, "no_status_line", "5"},
      {"Old", RowState::kOlder, "before_threshold", "12/ 6/2026 09:05:03 AM"},
      {"Fresh", RowState::kCompliant, std::nullopt, "-7"},
      {"NoDays", RowState::kOlder, "no_threshold", "week"},
      {"Unlimited", RowState::kOlder, "above_maximum", "999"},
      {"Emptied", RowState::kIgnored, "empty_value", "x"},
      {"Text", RowState::kOlder, "differs", "On"},
      {"Lower", RowState::kOlder, "lower_version", "2.0"},
      {"Word", RowState::kOlder, "not_a_number", "5"},
      {"Culture", RowState::kOlder, "unreadable_time", "12/ 6/2026 09:05:03 AM"},
  };
  MessageLog messages;
  ComplianceCheck check(FakePaths(), {}, TimeZone::Fixed(0), messages, disk.Opener());
  const CheckOutcome outcome = check.RunCheck({kNow, std::nullopt});
  ASSERT_EQ(outcome.rows.size(), std::size(expected));
  for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
    const RowOutcome& row = outcome.rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.name, expected[i].name);
    EXPECT_EQ(row.state, expected[i].state);
    EXPECT_EQ(ReasonName(row.reason), expected[i].reason);
    EXPECT_EQ(row.shown_desired(), expected[i].shown_desired);
  }
  EXPECT_EQ(outcome.older, 9);
  EXPECT_EQ(outcome.newer, 1);
  EXPECT_EQ(outcome.ignored, 2);
  EXPECT_EQ(outcome.checked(), 12);
  EXPECT_EQ(outcome.exit_status, 9);
  EXPECT_TRUE(outcome.made);
  // A D_T row keeps both moments, read once, in the zone of the check.
  EXPECT_EQ(MomentsOf(outcome.rows[5]).threshold_text, "2026-12-06T09:05:03+00:00");
  EXPECT_EQ(MomentsOf(outcome.rows[5]).reading_text, "2020-01-01T01:00:00+00:00");
  EXPECT_EQ(MomentsOf(outcome.rows[6]).reading_text, "2030-01-01T01:00:00+00:00");
  EXPECT_EQ(MomentsOf(outcome.rows[7]).threshold_text, std::nullopt);
  EXPECT_EQ(MomentsOf(outcome.rows[13]).reading_text, std::nullopt);
}

}  // namespace
}  // namespace halvecote
