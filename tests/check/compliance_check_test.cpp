#include "check/compliance_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "base/exit_status.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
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
  CheckOutcome result;
};

Outcome RunWith(FakeDisk& disk, const ReferenceVersions& given = {}) {
  Outcome outcome;
  outcome.out = test::Written([&](TextOutput& out) {
    MessageLog messages(MessageLog::kKeepAll, &out);
    ComplianceCheck check(FakePaths(), given, TimeZone::Fixed(0), messages, disk.Opener());
    outcome.result = check.RunCheck({kNow, std::nullopt});
    WriteTextReport(outcome.result, false, out);
  });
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
  EXPECT_EQ(outcome.result.older, 2);
  EXPECT_EQ(outcome.result.exit_status, 2);
  EXPECT_TRUE(outcome.result.conclusive);
  EXPECT_EQ(outcome.result.references.engine_ver, "2.0");
}

// Files that cannot be opened, or that break off while being read: what each file's state
// then does to the messages, the rows, the references used and the exit status.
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
    const char* read;  // references, definitions, status: 'y' read, 'n' missing, 'b' broke off, '-'
                       // not read
    int exit_status;
    std::string engine;  // the engine reference as the rows used it
  };
  const Case cases[] = {
      {"all read",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\n" + std::string(kHeader) + kOlderTitle +
           Row("Engine", "2.0", "1.9"),
       "yyy",
       1,
       "2.0"},
      {"no reference file: the references stay as given",
       {"2.5", "", "", ""},
       {{"defs", {defs}}, {"status", {status}}},
       "Error Reading Brenmoor.cfg\n" + std::string(kHeader) + kOlderTitle +
           Row("Engine", "2.5", "1.9"),
       "nyy",
       1,
       "2.5"},
      {"a reference file failing after some pairs keeps none of them",
       {"2.5", "", "", ""},
       {{"refs", {refs, 34}}, {"defs", {defs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Brenmoor.cfg\n" + std::string(kHeader) +
           kOlderTitle + Row("Engine", "2.5", "1.9"),
       "byy",
       1,
       "2.5"},
      // Without definitions the dump is not read: every line would be an unknown record.
      {"no definition file: nothing is listed, the status file is not read",
       {},
       {{"refs", {refs}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\n",
       "yn-",
       kExitInputUnreadable,
       "2.0"},
      {"a definition file failing mid-row: nothing is listed",
       {},
       {{"refs", {refs}}, {"defs", {defs, 30}}, {"status", {status}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\n",
       "yb-",
       kExitInputUnreadable,
       "2.0"},
      // Without the machine's values no row may be listed, and none may pass.
      {"no status file: nothing is listed",
       {},
       {{"refs", {refs}}, {"defs", {defs}}},
       "Invalid Attribute Name: Colour\nError Reading status\n",
       "yyn",
       kExitInputUnreadable,
       "2.0"},
      {"a status file failing mid-line counts as one that could not be read",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {status, 20}}},
       "Invalid Attribute Name: Colour\nError Reading status\n",
       "yyb",
       kExitInputUnreadable,
       "2.0"},
      {"a status file failing after an unknown name keeps its message",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {"Stranger  : 1\n" + status, 20}}},
       "Invalid Attribute Name: Colour\nUnknown Record: Stranger\nError Reading status\n",
       "yyb",
       kExitInputUnreadable,
       "2.0"},
      // A dump without one status line is its writer's failure: no row may fail for it.
      {"an empty status file checks nothing",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {""}}},
       "Invalid Attribute Name: Colour\nStatus File Empty: status\n",
       "yye",
       kExitDataError,
       "2.0"},
      {"a byte order mark and blank lines are no status line",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {"\xEF\xBB\xBF\r\n\n          \r\n"}}},
       "Invalid Attribute Name: Colour\nStatus File Empty: status\n",
       "yye",
       kExitDataError,
       "2.0"},
      {"lines without a separator are no status line, and keep their messages",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {"Engine is 1.9\nab : 1\n"}}},
       "Invalid Attribute Name: Colour\nInvalid Record: Engine\nStatus File Empty: status\n",
       "yye",
       kExitDataError,
       "2.0"},
      // Nor may a row fail for a dump that speaks of nothing the policy defines.
      {"status lines of no row's name check nothing, and keep their messages",
       {},
       {{"refs", {refs}}, {"defs", {defs}}, {"status", {"Stranger  : 1\n"}}},
       "Invalid Attribute Name: Colour\nUnknown Record: Stranger\n"
       "Status File Names No Attribute: status\n",
       "yyu",
       kExitDataError,
       "2.0"},
      {"neither definitions nor status",
       {},
       {{"refs", {refs}}},
       "Invalid Attribute Name: Colour\nError Reading Vantorel.cfg\n",
       "yn-",
       kExitInputUnreadable,
       "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files = c.files;
    const Outcome outcome = RunWith(disk, c.given);
    const CheckOutcome& result = outcome.result;
    EXPECT_EQ(outcome.out, c.out);
    for (const InputKind kind :
         {InputKind::kReferences, InputKind::kDefinitions, InputKind::kStatus}) {
      const char read = c.read[static_cast<std::size_t>(kind)];
      const FileOutcome& file = result.file(kind);
      SCOPED_TRACE(file.path);
      // y: read; n: missing; b: breaks off; -: not read; e: read, but empty; u: read, but
      // naming no row.
      EXPECT_EQ(file.state, read == 'y'   ? FileState::kRead
                            : read == '-' ? FileState::kNotRead
                            : read == 'e' ? FileState::kEmpty
                            : read == 'u' ? FileState::kUnrelated
                                          : FileState::kUnreadable);
      const std::optional<std::string> reason =
          read == 'y' || read == '-' || read == 'e' || read == 'u'
              ? std::nullopt
              : std::optional(platform::ErrorText(read == 'n' ? ENOENT : EIO));
      EXPECT_EQ(file.reason, reason);
    }
    EXPECT_EQ(result.exit_status, c.exit_status);
    // A check that was made exits with the count of its older rows, and only it has rows.
    EXPECT_EQ(result.conclusive, c.exit_status < kExitUsage);
    EXPECT_EQ(result.rows.size(), result.conclusive ? 3u : 0u);
    EXPECT_EQ(result.references.engine_ver, c.engine);
  }
}

// A dump whose status lines all name something else (another product's file, UTF-16 without
// its byte order mark) says nothing about the machine; one line naming a row, even an ignored
// one or with an empty value, makes it a dump of this policy. Without rows there is nothing a
// dump could name, and the check is made as before.
TEST(RunCheck, ChecksNothingWhenNoStatusLineNamesARow) {
  const std::string defs = "Count INT 5 0\nMode STR On 1\n";
  struct Case {
    const char* label;
    std::string defs;
    std::string status;
    std::string messages;
    FileState state;
    int exit_status;
    std::size_t rows;
  };
  const Case cases[] = {
      {"only unknown names", defs, "Stranger  : 1\nOther     : 2\n",
       "Unknown Record: Stranger\nUnknown Record: Other\n"
       "Status File Names No Attribute: status\n",
       FileState::kUnrelated, kExitDataError, 0},
      {"UTF-16 without its byte order mark", defs,
       std::string("C\0o\0u\0n\0t\0 \0 \0:\0 \0"
                   "5\0\n\0",
                   22),
       std::string("Unknown Record: C\0o\0u\0n\0t\0\n", 27) +
           "Status File Names No Attribute: status\n",
       FileState::kUnrelated, kExitDataError, 0},
      {"an unknown name and an ignored row", defs, "Stranger  : 1\nMode      : Off\n",
       "Unknown Record: Stranger\n", FileState::kRead, 1, 2},
      {"a row named with an empty value", defs, "Stranger  : 1\nCount     :\n",
       "Unknown Record: Stranger\n", FileState::kRead, 0, 2},
      {"lines without a separator stay an empty dump", defs, "Stranger is 1\n",
       "Invalid Record: Stranger\nStatus File Empty: status\n", FileState::kEmpty, kExitDataError,
       0},
      {"no row loaded", "", "Stranger  : 1\n", "Unknown Record: Stranger\n", FileState::kRead, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files = {{"refs", {""}}, {"defs", {c.defs}}, {"status", {c.status}}};
    const std::string out = test::Written([&](TextOutput& text) {
      MessageLog messages(MessageLog::kKeepAll, &text);
      ComplianceCheck check(FakePaths(), {}, TimeZone::Fixed(0), messages, disk.Opener());
      const CheckOutcome outcome = check.RunCheck({kNow, std::nullopt});
      EXPECT_EQ(outcome.file(InputKind::kStatus).state, c.state);
      EXPECT_FALSE(outcome.file(InputKind::kStatus).reason);
      EXPECT_EQ(outcome.exit_status, c.exit_status);
      EXPECT_EQ(outcome.conclusive, c.state == FileState::kRead);
      EXPECT_EQ(outcome.rows.size(), c.rows);
    });
    EXPECT_EQ(out, c.messages);
  }
}

// A status file is too old by its modification time, which only a file on disk has: a stale
// dump is not read, and the check that was not made exits 65; without the definitions the
// dump is not even looked at, and the check exits 66.
TEST(RunCheck, LeavesAStaleStatusFileUnread) {
  constexpr std::int64_t kDay = 86400;
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* label;
    bool definitions;
    std::time_t modified;
    std::optional<std::int64_t> max_age;
    FileState status;
    std::string messages;  // "{status}" stands for the status file's path
    int exit_status;
  };
  const Case cases[] = {
      {"younger than allowed", true, now - 3600, 2 * kDay, FileState::kRead, "", 1},
      {"older than allowed", true, now - 3 * kDay, 2 * kDay, FileState::kTooOld,
       "Status File Too Old: {status}\n", kExitDataError},
      {"old, with no age allowed", true, now - 3 * kDay, std::nullopt, FileState::kRead, "", 1},
      {"older than allowed, and no definition file", false, now - 3 * kDay, 2 * kDay,
       FileState::kNotRead, "Error Reading Vantorel.cfg\n", kExitInputUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    dir.Stage("Brenmoor.cfg", "Version 1.0\n");
    if (c.definitions) {
      dir.Stage("Vantorel.cfg", "Mode STR On 0\n");
    }
    const std::string status =
        dir.Stage("Brenmoor.txt", test::Staged("Mode      : Off\n").ModifiedAt(c.modified));
    MessageLog messages;
    ComplianceCheck check(DefaultInputFiles(dir.path() + "/"), {}, TimeZone::Fixed(0), messages);
    const CheckOutcome outcome = check.RunCheck({now, c.max_age});
    const FileOutcome& file = outcome.file(InputKind::kStatus);
    EXPECT_EQ(file.state, c.status);
    EXPECT_EQ(file.reason, std::nullopt);
    EXPECT_EQ(file.modified, c.status == FileState::kNotRead
                                 ? std::nullopt
                                 : std::optional<std::int64_t>(c.modified));
    std::string expected = c.messages;
    if (const std::size_t at = expected.find("{status}"); at != std::string::npos) {
      expected.replace(at, std::string_view("{status}").size(), status);
    }
    EXPECT_EQ(test::Joined(messages), expected);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.rows.size(), c.status == FileState::kRead ? 1u : 0u);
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
      "Culture D_T -7 0\n"       // a day-first date is no time in the layout
      "Given VER EngineVer 0\n"  // compared with the reference as resolved
      "FlagVer VER 2.0 1\n"
      "FlagDate D_T -7 1\n"  // an ignored date row is not measured
      "Blank STR x 0\n"};
  disk.files["status"] = {
      "Pass      : 5\nFail      : 6\nIgnored   : 6\nNewer     : 1.1\n"
      "Old       : 1/1/2020 1:00:00 AM\nFresh     : 1/1/2030 1:00:00 AM\n"
      "NoDays    : 1/1/2030 1:00:00 AM\nUnlimited : 4294967295\nEmptied   :\n"
      "Emptied   : x\n"  // ...for good
      "Text      : Off\nLower     : 1.9\nWord      : many\nCulture   : 08.12.2026 23:02:44\n"
      "Given     : 3.1.0\nFlagVer   : 1.0\nFlagDate  : 1/1/2020 1:00:00 AM\n"
      "Blank     :\n"};
  struct Expected {
    const char* name;
    RowState state;
    std::optional<std::string_view> reason;
    std::string shown_desired;
    std::optional<std::string> actual;
  };
  const Expected expected[] = {
      {"Pass", RowState::kCompliant, std::nullopt, "5", "5"},
      {"Fail", RowState::kOlder, "above_maximum", "5", "6"},
      {"Ignored", RowState::kIgnored, "ignore_flag", "5", "6"},
      {"Newer", RowState::kNewer, "higher_version", "1.0", "1.1"},
      {"Unread", RowState::kOlder, "no_status_line", "5", std::nullopt},
      {"Old", RowState::kOlder, "before_threshold", "12/ 6/2026 09:05:03 AM",
       "1/1/2020 1:00:00 AM"},
      {"Fresh", RowState::kCompliant, std::nullopt, "-7", "1/1/2030 1:00:00 AM"},
      {"NoDays", RowState::kOlder, "no_threshold", "week", "1/1/2030 1:00:00 AM"},
      {"Unlimited", RowState::kOlder, "above_maximum", "999", "4294967295"},
      // A later line's value is kept, and the row stays ignored all the same.
      {"Emptied", RowState::kIgnored, "empty_value", "x", "x"},
      {"Text", RowState::kOlder, "differs", "On", "Off"},
      {"Lower", RowState::kOlder, "lower_version", "2.0", "1.9"},
      {"Word", RowState::kOlder, "not_a_number", "5", "many"},
      {"Culture", RowState::kOlder, "unreadable_time", "12/ 6/2026 09:05:03 AM",
       "08.12.2026 23:02:44"},
      {"Given", RowState::kCompliant, std::nullopt, "3.1", "3.1.0"},
      {"FlagVer", RowState::kIgnored, "ignore_flag", "2.0", "1.0"},
      {"FlagDate", RowState::kIgnored, "ignore_flag", "-7", "1/1/2020 1:00:00 AM"},
      {"Blank", RowState::kIgnored, "empty_value", "x", ""},
  };
  const CheckOutcome outcome =
      test::CheckFakeDisk(disk, TimeZone::Fixed(0), kNow, {"3.1", "", "", ""});
  ASSERT_EQ(outcome.rows.size(), std::size(expected));
  for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
    const RowOutcome& row = outcome.rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.name, expected[i].name);
    EXPECT_EQ(row.state, expected[i].state);
    EXPECT_EQ(ReasonName(row.reason), expected[i].reason);
    EXPECT_EQ(row.shown_desired(), expected[i].shown_desired);
    EXPECT_EQ(row.actual, expected[i].actual);
  }
  EXPECT_EQ(outcome.older, 9);
  EXPECT_EQ(outcome.newer, 1);
  EXPECT_EQ(outcome.ignored, 5);
  EXPECT_EQ(outcome.checked(), 13);
  EXPECT_EQ(outcome.exit_status, 9);
  EXPECT_TRUE(outcome.conclusive);

  // A D_T row keeps its days as its desired text, and both moments, read once, in the zone
  // of the check.
  struct DateRow {
    std::size_t index;
    const char* desired;
    std::optional<std::int64_t> threshold;
    std::optional<std::string> threshold_text;
    std::optional<std::int64_t> reading;
    std::optional<std::string> reading_text;
  };
  const DateRow date_rows[] = {
      {5, "-7", 1796547903, "2026-12-06T09:05:03+00:00", 1577840400, "2020-01-01T01:00:00+00:00"},
      {6, "-7", 1796547903, "2026-12-06T09:05:03+00:00", 1893459600, "2030-01-01T01:00:00+00:00"},
      // Without a threshold the time is not read.
      {7, "week", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {13, "-7", 1796547903, "2026-12-06T09:05:03+00:00", std::nullopt, std::nullopt},
      {16, "-7", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const DateRow& expected_row : date_rows) {
    const RowOutcome& row = outcome.rows[expected_row.index];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.desired, expected_row.desired);
    const DateMoments moments = MomentsOf(row);
    EXPECT_EQ(moments.threshold, expected_row.threshold);
    EXPECT_EQ(moments.threshold_text, expected_row.threshold_text);
    EXPECT_EQ(moments.reading, expected_row.reading);
    EXPECT_EQ(moments.reading_text, expected_row.reading_text);
  }
}

// A file past a limit says nothing but that: none of its readers' messages are kept or echoed.
// A status file too large is no check (65); a definition file too large is unreadable (66);
// a reference version file too large is unreadable, and the check goes on without it.
TEST(RunCheck, UsesNoFilePastALimit) {
  struct Case {
    const char* label;
    std::string references;
    std::string definitions;
    std::string status;
    std::string out;
    int exit_status;
    std::array<FileState, 3> states;                    // by InputKind
    std::optional<std::string> unreadable_reason = {};  // of the policy file that went past
    std::optional<std::string> too_large = {};          // of the status file
  };
  const std::string token48(48, 'N');
  const std::string many_lines = "Other     : 1\nOther     : 2\nOther     : 3\nOther     : 4\n";
  const Case cases[] = {
      {"a status line as long as the limit",
       "",
       "Mode STR On 0\n",
       "Other     : 1\nMode      : On" + std::string(48 - 15, 'x') + "\n",
       "Unknown Record: Other\n" + std::string(kHeader) + kOlderTitle +
           Row("Mode", "On", "On" + std::string(48 - 15, 'x')),
       1,
       {FileState::kRead, FileState::kRead, FileState::kRead}},
      {"a status line one byte longer",
       "",
       "Mode STR On 0\n",
       "Other     : 1\nMode      : On" + std::string(48 - 14, 'x') + "\n",
       "Status File Too Large: status\n",
       kExitDataError,
       {FileState::kRead, FileState::kRead, FileState::kTooLarge},
       std::nullopt,
       "holds a line longer than 48 bytes"},
      {"a status file larger than the limit",
       "",
       "Mode STR On 0\n",
       many_lines + many_lines,
       "Status File Too Large: status\n",
       kExitDataError,
       {FileState::kRead, FileState::kRead, FileState::kTooLarge},
       std::nullopt,
       "is larger than 100 bytes"},
      {"a definition token one byte longer",
       "",
       "Mode XXX On 0\nBad INT " + token48 + "x 0\n",
       "Mode      : On\n",
       "Error Reading Vantorel.cfg\n",
       kExitInputUnreadable,
       {FileState::kRead, FileState::kUnreadable, FileState::kNotRead},
       "a token longer than 48 bytes"},
      {"a definition file larger than the limit",
       "",
       "Mode XXX On 0\n" + std::string(100, '\n'),
       "Mode      : On\n",
       "Error Reading Vantorel.cfg\n",
       kExitInputUnreadable,
       {FileState::kRead, FileState::kUnreadable, FileState::kNotRead},
       "larger than 100 bytes"},
      {"a reference token one byte longer",
       "Oops 1\nVersion " + token48 + "x\n",
       "Mode STR On 0\n",
       "Mode      : On\n",
       "Error Reading Brenmoor.cfg\n",
       0,
       {FileState::kUnreadable, FileState::kRead, FileState::kRead},
       "a token longer than 48 bytes"},
      {"a token as long as the limit",
       "Version " + token48 + "\n",
       "Ver VER SignatureVer 1\n",
       "Other     : 1\nVer       : 9\n",
       "Unknown Record: Other\n",
       0,
       {FileState::kRead, FileState::kRead, FileState::kRead}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files["refs"] = {c.references};
    disk.files["defs"] = {c.definitions};
    disk.files["status"] = {c.status};
    CheckOutcome outcome;
    const std::string out = test::Written([&](TextOutput& echo) {
      MessageLog messages(MessageLog::kKeepAll, &echo);
      ComplianceCheck check(FakePaths(), {}, TimeZone::Fixed(0), messages, disk.Opener());
      outcome = check.RunCheck({kNow, std::nullopt, nullptr, false, {16 + 32, 100}});
      WriteTextReport(outcome, false, echo);
    });
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    std::string messages;
    for (const std::string& message : outcome.messages) {
      messages += message + "\n";
    }
    EXPECT_EQ(messages, c.out.substr(0, c.out.find(kHeader)));
    for (const InputKind kind :
         {InputKind::kReferences, InputKind::kDefinitions, InputKind::kStatus}) {
      EXPECT_EQ(outcome.file(kind).state, c.states[static_cast<std::size_t>(kind)]);
    }
    const FileOutcome& policy_file = outcome.file(
        c.states[0] == FileState::kUnreadable ? InputKind::kReferences : InputKind::kDefinitions);
    if (c.unreadable_reason) {
      EXPECT_EQ(policy_file.reason, c.unreadable_reason);
    }
    EXPECT_EQ(outcome.file(InputKind::kStatus).too_large, c.too_large);
    EXPECT_EQ(outcome.file(InputKind::kStatus).reason, std::nullopt);
  }
}

}  // namespace
}  // namespace halvecote
