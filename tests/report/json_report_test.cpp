/*
 * Checks the JSON report of a check, and the JSON list of a policy's problems, down to the byte.
 * The first tests build outcomes by hand, render and parse them, and compare members, their order
 * and their words with literal JSON. The later ones run the streaming writers beside the document
 * writers from document_json_report.hpp, which serve as the reference, and compare the two texts
 * without parsing. A change to the format therefore has to be made in both writers and in the
 * literals here.
 */
#include "report/json_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "base/unicode.hpp"
#include "halvecote_config.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "report/document_json_report.hpp"
#include "report/outcome_builder.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Json = nlohmann::ordered_json;
using test::OutcomeBuilder;

// A single check's report, where the machine is the host.
std::string Render(const CheckOutcome& outcome,
                   const std::optional<std::string>& host = std::string("WS-0142")) {
  // The host is passed twice, once as the host and once as the machine, so both members are
  // expected to hold the same name or both to be null.
  return test::Written([&](TextOutput& out) { WriteJsonReport(outcome, host, host, out); });
}

// The report parsed; the test fails unless it is one line, ending in a line feed.
Json Parse(const std::string& text) {
  // These are expectations and not assertions, because a function that returns a value cannot use
  // the fatal kind; parsing goes on after a failure. Text that is no JSON makes parse throw, which
  // fails the calling test as well.
  EXPECT_TRUE(text.ends_with('\n'));
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  return Json::parse(text);
}

TEST(JsonReport, WritesEveryMemberInOrder) {
  const CheckOutcome outcome =
      OutcomeBuilder()
          .File(InputKind::kReferences, FileState::kUnreadable, "Permission denied")
          .Modified(InputKind::kDefinitions, 1797000000)
          .Digest(InputKind::kDefinitions,
                  "0f343b0931126a20f133d67c2b018a3b5f2d3a4b8b6d6d1e9c9e1f5a3b2c1d00")
          .Writable(InputKind::kDefinitions, platform::OthersMayWrite::kNo,
                    platform::OthersMayWrite::kYes)
          .Modified(InputKind::kStatus, 1797150000)
          .References({"1.1.24090.11", "4.18.24090.11", "", ""})
          .Message("Error Reading Brenmoor.cfg")
          .Message("Unknown Record: ProductLabel")
          .PolicyProblem("Vantorel.cfg", 4, "ScanMode",
                         "'str' is no type keyword: only its case differs from STR; the row is "
                         "checked as INT")
          .PolicyProblem("arguments", 0, "ENGINE",
                         "'abc' is no dotted version of digits: the rule compares it as 0 for "
                         "every VER row that names EngineVer")
          .Row("ScannerEngineVersion", ValueType::kVer, "1.1.24090.11", "1.1.24080.9",
               RowState::kOlder, Reason::kLowerVersion)
          .Row("ServiceRunning", ValueType::kStr, "Yes", "Yes", RowState::kCompliant)
          .Row("PendingRestarts", ValueType::kInt, "0", std::nullopt, RowState::kOlder,
               Reason::kNoStatusLine)
          // The desired value is the days as defined, not the threshold the text shows.
          .Row("LastQuickScan", ValueType::kDt, "-7", "12/1/2026 11:02:44 PM", RowState::kOlder,
               Reason::kBeforeThreshold)
          .Threshold(1796547903, "2026-12-06T04:05:03-05:00")
          .Reading(1796184164, "2026-12-01T23:02:44-05:00")
          .ShownThreshold("12/ 6/2026 04:05:03 AM")
          .Row("FullScanAgeDays", ValueType::kInt, "30", "", RowState::kIgnored,
               Reason::kEmptyValue)
          .Build();
  // Ordered objects compare their members in order, so a member out of place fails.
  const Json expected = Json::parse(R"({
    "program": "halvecote-check", "version": ")" +
                                    std::string(kVersion) + R"(",
    "host": "WS-0142", "machine": "WS-0142", "checked_at": "2026-12-13T09:05:03Z",
    "policy": {
      "definitions_sha256": "0f343b0931126a20f133d67c2b018a3b5f2d3a4b8b6d6d1e9c9e1f5a3b2c1d00",
      "references_sha256": null},
    "files": {
      "definitions": {"path": "/etc/halvecote/Vantorel.cfg", "read": true, "state": "read",
                      "error": null, "modified": "2026-12-11T14:40:00Z",
                      "writable_by_others": true},
      "references": {"path": "/etc/halvecote/Brenmoor.cfg", "read": false,
                     "state": "unreadable", "error": "Permission denied", "modified": null,
                     "writable_by_others": null},
      "status": {"path": "/etc/halvecote/Brenmoor.txt", "read": true, "state": "read",
                 "error": null, "modified": "2026-12-13T08:20:00Z"}},
    "references": {"EngineVer": "1.1.24090.11", "ProductVer": "4.18.24090.11",
                   "SignatureVer": "", "NISEngineVer": ""},
    "messages": ["Error Reading Brenmoor.cfg", "Unknown Record: ProductLabel"],
    "policy_problems": [
      {"file": "Vantorel.cfg", "line": 4, "name": "ScanMode",
       "problem": "'str' is no type keyword: only its case differs from STR; the row is checked as INT"},
      {"file": "arguments", "line": null, "name": "ENGINE",
       "problem": "'abc' is no dotted version of digits: the rule compares it as 0 for every VER row that names EngineVer"}
    ],
    "attributes": [
      {"name": "ScannerEngineVersion", "type": "VER", "desired": "1.1.24090.11",
       "actual": "1.1.24080.9", "result": "older", "reason": "lower_version"},
      {"name": "ServiceRunning", "type": "STR", "desired": "Yes", "actual": "Yes",
       "result": "compliant", "reason": null},
      {"name": "PendingRestarts", "type": "INT", "desired": "0", "actual": null,
       "result": "older", "reason": "no_status_line"},
      {"name": "LastQuickScan", "type": "D_T", "desired": "-7",
       "actual": "12/1/2026 11:02:44 PM", "result": "older", "reason": "before_threshold",
       "threshold": "2026-12-06T04:05:03-05:00", "reading": "2026-12-01T23:02:44-05:00"},
      {"name": "FullScanAgeDays", "type": "INT", "desired": "30", "actual": "",
       "result": "ignored", "reason": "empty_value"}
    ],
    "older": 3, "newer": 0, "exit_status": 3})");
  // One comparison covers values, nesting and order, so a new member of the report has to be added
  // to the literal above at the place where the writer puts it.
  EXPECT_EQ(Parse(Render(outcome)), expected);
}

// The words a tool reading the report matches on: each type's keyword, each result and each
// reason, null for a compliant row.
TEST(JsonReport, NamesEachTypeResultAndReason) {
  // The expected words are spelled out as literals and not taken from the program's own tables, so
  // that renaming one there fails here and does not slip through to the tools that match on it.
  struct Case {
    ValueType type;
    RowState state;
    Reason reason;
    const char* type_name;
    const char* result;
    std::optional<std::string> reason_name;
  };
  const Case cases[] = {
      {ValueType::kInt, RowState::kCompliant, Reason::kNone, "INT", "compliant", std::nullopt},
      {ValueType::kStr, RowState::kIgnored, Reason::kIgnoreFlag, "STR", "ignored", "ignore_flag"},
      {ValueType::kVer, RowState::kIgnored, Reason::kEmptyValue, "VER", "ignored", "empty_value"},
      {ValueType::kDt, RowState::kOlder, Reason::kNoStatusLine, "D_T", "older", "no_status_line"},
      {ValueType::kInt, RowState::kOlder, Reason::kAboveMaximum, "INT", "older", "above_maximum"},
      {ValueType::kInt, RowState::kOlder, Reason::kNotANumber, "INT", "older", "not_a_number"},
      {ValueType::kStr, RowState::kOlder, Reason::kDiffers, "STR", "older", "differs"},
      {ValueType::kVer, RowState::kOlder, Reason::kLowerVersion, "VER", "older", "lower_version"},
      {ValueType::kVer, RowState::kNewer, Reason::kHigherVersion, "VER", "newer", "higher_version"},
      {ValueType::kDt, RowState::kOlder, Reason::kBeforeThreshold, "D_T", "older",
       "before_threshold"},
      {ValueType::kDt, RowState::kOlder, Reason::kUnreadableTime, "D_T", "older",
       "unreadable_time"},
      {ValueType::kDt, RowState::kOlder, Reason::kNoThreshold, "D_T", "older", "no_threshold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type_name) + " " + c.result + " " + c.reason_name.value_or("-"));
    // The values "1" and "2" are the same in each case and need not agree with the state: the
    // report writes the state and reason that the outcome carries and does not compare the values
    // again.
    const Json report =
        Parse(Render(OutcomeBuilder().Row("Row", c.type, "1", "2", c.state, c.reason).Build()));
    const Json& row = report.at("attributes").at(0);
    EXPECT_EQ(row.at("type"), c.type_name);
    EXPECT_EQ(row.at("result"), c.result);
    // A compliant row must carry the member with a JSON null; at() throws if it is missing, and an
    // empty string would not be equal to null.
    EXPECT_EQ(row.at("reason"), c.reason_name ? Json(*c.reason_name) : Json(nullptr));
  }
}

// D_T rows, and only they, end in their threshold and reading: each moment's text, or null
// where the row has none.
TEST(JsonReport, GivesDateRowsTheirMoments) {
  const std::string threshold = "2026-12-06T04:05:03-05:00";
  const std::string reading = "2026-12-01T23:02:44-05:00";
  struct Case {
    const char* label;
    CheckOutcome outcome;
    // The expected object is kept as text and parsed in the loop, into an ordered object, so the
    // order in which a case lists the members is part of what it demands.
    std::string row;  // the row's object
  };
  // Threshold and Reading each take the seconds and a local text, and only the text reaches the
  // report. That is why the threshold without a local time comes out as null although its seconds
  // are given. In the first case the reading lies 363739 seconds before the threshold, which
  // agrees with its reason.
  const Case cases[] = {
      {"both moments",
       OutcomeBuilder()
           .Row("Scan", ValueType::kDt, "-7", "12/1/2026 11:02:44 PM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(1796547903, threshold)
           .Reading(1796184164, reading)
           .Build(),
       R"({"name": "Scan", "type": "D_T", "desired": "-7", "actual": "12/1/2026 11:02:44 PM",
           "result": "older", "reason": "before_threshold",
           "threshold": "2026-12-06T04:05:03-05:00", "reading": "2026-12-01T23:02:44-05:00"})"},
      {"no moments at all",
       OutcomeBuilder()
           .Row("Scan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM", RowState::kIgnored,
                Reason::kIgnoreFlag)
           .Build(),
       R"({"name": "Scan", "type": "D_T", "desired": "-7", "actual": "1/1/2020 1:00:00 AM",
           "result": "ignored", "reason": "ignore_flag", "threshold": null, "reading": null})"},
      {"a threshold but no time read",
       OutcomeBuilder()
           .Row("Scan", ValueType::kDt, "-7", "08.12.2026 23:02:44", RowState::kOlder,
                Reason::kUnreadableTime)
           .Threshold(1796547903, threshold)
           .Build(),
       R"({"name": "Scan", "type": "D_T", "desired": "-7", "actual": "08.12.2026 23:02:44",
           "result": "older", "reason": "unreadable_time",
           "threshold": "2026-12-06T04:05:03-05:00", "reading": null})"},
      {"a threshold without a local time",
       OutcomeBuilder()
           .Row("Scan", ValueType::kDt, "400000", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(36356752703, std::nullopt)
           .Reading(1577858400, "2020-01-01T01:00:00-05:00")
           .Build(),
       R"({"name": "Scan", "type": "D_T", "desired": "400000", "actual": "1/1/2020 1:00:00 AM",
           "result": "older", "reason": "before_threshold", "threshold": null,
           "reading": "2020-01-01T01:00:00-05:00"})"},
      {"a row of another type has neither member",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Build(),
       R"({"name": "Mode", "type": "STR", "desired": "On", "actual": "Off", "result": "older",
           "reason": "differs"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The row is wrapped in an array of one, so that a second row, or a threshold member on the
    // STR row, fails as well as a wrong value.
    EXPECT_EQ(Parse(Render(c.outcome)).at("attributes"), Json::array({Json::parse(c.row)}));
  }
}

// Each file as it fared: read or not, the system's reason, when it was written; and the exit
// status the check gave, which a check not made gives without rows.
TEST(JsonReport, DescribesEachFileAsItFared) {
  // Only the file named by member is compared; the exit status is that of the whole check, and so
  // may come from another file, as when the definitions are missing and the status file was left
  // unread.
  struct Case {
    const char* label;
    CheckOutcome outcome;
    const char* member;
    std::string file;  // the member's object
    int exit_status;
  };
  // An unreadable reference file leaves the exit status at 0, while unreadable definitions or an
  // unreadable, changing or held open status file give kExitInputUnreadable, and a status file too
  // old, empty or unrelated gives kExitDataError. The file too old was written 180303 seconds
  // before the check: 50 hours take 180000, and the 303 left are 5 minutes, the odd seconds
  // dropped. The limit of 86400 seconds is shown as 1d.
  const Case cases[] = {
      {"read, with its time",
       OutcomeBuilder().Modified(InputKind::kDefinitions, 1797000000).Build(), "definitions",
       R"({"path": "/etc/halvecote/Vantorel.cfg", "read": true, "state": "read", "error": null,
           "modified": "2026-12-11T14:40:00Z", "writable_by_others": null})",
       0},
      {"a reference file that could not be read: the check is made all the same",
       OutcomeBuilder().File(InputKind::kReferences, FileState::kUnreadable).Build(), "references",
       R"({"path": "/etc/halvecote/Brenmoor.cfg", "read": false, "state": "unreadable",
           "error": "No such file or directory", "modified": null, "writable_by_others": null})",
       0},
      {"a definition file that broke off, opened at its time",
       OutcomeBuilder()
           .File(InputKind::kDefinitions, FileState::kUnreadable, "Input/output error")
           .Modified(InputKind::kDefinitions, 1797000000)
           .Build(),
       "definitions",
       R"({"path": "/etc/halvecote/Vantorel.cfg", "read": false, "state": "unreadable",
           "error": "Input/output error", "modified": "2026-12-11T14:40:00Z",
           "writable_by_others": null})",
       kExitInputUnreadable},
      {"a status file that kept changing",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kChanging)
           .Modified(InputKind::kStatus, 1797150000)
           .Build(),
       "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "changing",
           "error": "changed while being read", "modified": "2026-12-13T08:20:00Z"})",
       kExitInputUnreadable},
      {"a status file that a writer held open",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kHeldOpen)
           .Modified(InputKind::kStatus, 1797150000)
           .Build(),
       "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "held_open",
           "error": "held open by a writer", "modified": "2026-12-13T08:20:00Z"})",
       kExitInputUnreadable},
      {"a status file too old: not read, its age the error",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, 1796972400)
           .MaxAge(86400)
           .Build(),
       "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "too_old",
           "error": "written 50h 5m ago, older than 1d", "modified": "2026-12-11T07:00:00Z"})",
       kExitDataError},
      {"an empty status file",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kEmpty)
           .Modified(InputKind::kStatus, 1797150000)
           .Build(),
       "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "empty",
           "error": "holds no status line", "modified": "2026-12-13T08:20:00Z"})",
       kExitDataError},
      {"a status file whose lines name no row",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kUnrelated).Build(), "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "unrelated",
           "error": "names none of the policy's attributes", "modified": null})",
       kExitDataError},
      {"a status file left unread without the definitions",
       OutcomeBuilder()
           .File(InputKind::kDefinitions, FileState::kUnreadable)
           .File(InputKind::kStatus, FileState::kNotRead)
           .Build(),
       "status",
       R"({"path": "/etc/halvecote/Brenmoor.txt", "read": false, "state": "not_read",
           "error": null, "modified": null})",
       kExitInputUnreadable},
      {"an empty status path stands as it is",
       OutcomeBuilder()
           .Path(InputKind::kStatus, "")
           .File(InputKind::kStatus, FileState::kUnreadable)
           .Build(),
       "status",
       R"({"path": "", "read": false, "state": "unreadable", "error": "No such file or directory",
           "modified": null})",
       kExitInputUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Json report = Parse(Render(c.outcome));
    EXPECT_EQ(report.at("files").at(c.member), Json::parse(c.file));
    // The member must be there as an empty array even when no check was made, so that a reader can
    // walk through it without a test for null.
    EXPECT_EQ(report.at("attributes"), Json::array());
    EXPECT_EQ(report.at("exit_status"), c.exit_status);
  }
}

// Whether others may change a policy file: by writing it or its folder, as far as the system
// could tell, and only of a file that was read. The status file has no such member.
TEST(JsonReport, SaysWhetherOthersMayChangeEachPolicyFile) {
  using platform::OthersMayWrite;
  struct Case {
    const char* label;
    FileState state;
    OthersMayWrite file;
    OthersMayWrite folder;
    // Holds true, false or null; a plain bool could not tell "no" from "not known".
    Json writable;
  };
  // This is an "or" of three values. One yes decides, even beside an unknown; two times no gives
  // false; a no beside an unknown stays null, because the unknown half might be a yes. The last
  // case puts the file's state above all this: with both answers yes, a file that was not read
  // still gives null.
  const Case cases[] = {
      {"neither", FileState::kRead, OthersMayWrite::kNo, OthersMayWrite::kNo, false},
      {"the file", FileState::kRead, OthersMayWrite::kYes, OthersMayWrite::kNo, true},
      {"the folder", FileState::kRead, OthersMayWrite::kNo, OthersMayWrite::kYes, true},
      {"the file, the folder unknown", FileState::kRead, OthersMayWrite::kYes,
       OthersMayWrite::kUnknown, true},
      {"not the file, the folder unknown", FileState::kRead, OthersMayWrite::kNo,
       OthersMayWrite::kUnknown, nullptr},
      {"neither known", FileState::kRead, OthersMayWrite::kUnknown, OthersMayWrite::kUnknown,
       nullptr},
      {"a file that broke off is no part of the policy", FileState::kUnreadable,
       OthersMayWrite::kYes, OthersMayWrite::kYes, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both policy files go through the same cases, so a rule applied to one of them alone is
    // noticed.
    for (const auto& [kind, member] : {std::pair{InputKind::kDefinitions, "definitions"},
                                       std::pair{InputKind::kReferences, "references"}}) {
      SCOPED_TRACE(member);
      OutcomeBuilder builder;
      builder.Writable(kind, c.file, c.folder);
      // The builder's files count as read unless told otherwise, so File is called only for
      // another state; its reason would mean nothing for a file that was read.
      if (c.state != FileState::kRead) {
        builder.File(kind, c.state, "Input/output error");
      }
      const Json report = Parse(Render(builder.Build()));
      EXPECT_EQ(report.at("files").at(member).at("writable_by_others"), c.writable);
      // contains() and not a comparison with null, because the member has to be absent here,
      // whereas for the policy files an unknown answer is written as null.
      EXPECT_FALSE(report.at("files").at("status").contains("writable_by_others"));
    }
  }
}

// Who may change a policy file's way and how to stop them, beside writable_by_others and on the
// problem; nothing more of a way that nobody else may change.
TEST(JsonReport, SaysWhoMayChangeThePolicyAndHowToStopThem) {
  // The writers are described in parts, and the report joins them: who, then why in brackets,
  // gives "every user (mode 0777)". With mode_writable set, the expected remedy is a chmod on the
  // folder.
  platform::Writers writers;
  writers.who = "every user";
  writers.why = "mode 0777";
  writers.mode_writable = true;
  // The path is set explicitly because the folder in the expected write_access is the one that
  // holds this file. The problem gets its own finished texts for who and mend, which the report
  // passes on as they are.
  const CheckOutcome outcome =
      OutcomeBuilder()
          .Path(InputKind::kDefinitions, "/etc/halvecote/Vantorel.cfg")
          .WritableFolder(InputKind::kDefinitions, writers)
          .Writable(InputKind::kReferences, platform::OthersMayWrite::kNo,
                    platform::OthersMayWrite::kNo)
          .WriteAccessProblem("Vantorel.cfg", "/etc/halvecote", "its folder can be written",
                              "every user (mode 0777)", "chmod go-w /etc/halvecote")
          .Build();
  const Json report = Parse(Render(outcome));
  // The raw strings need a delimiter of their own, since the text holds a closing bracket followed
  // by a quote, which would end a plain R"( literal early.
  EXPECT_EQ(report.at("files").at("definitions").at("write_access"), Json::parse(R"json([
      {"path": "/etc/halvecote", "who": "every user (mode 0777)",
       "mend": "chmod go-w /etc/halvecote"}])json"));
  EXPECT_FALSE(report.at("files").at("references").contains("write_access"));
  EXPECT_EQ(report.at("policy_problems"), Json::parse(R"json([
      {"file": "Vantorel.cfg", "line": null, "name": "/etc/halvecote",
       "problem": "its folder can be written", "who": "every user (mode 0777)",
       "mend": "chmod go-w /etc/halvecote"}])json"));
  const std::optional<std::string> host = "WS-0142";
  // The members checked above are compared once more as bytes against the document writer, because
  // the larger comparison of the two writers further down has no outcome with write access.
  EXPECT_EQ(Render(outcome), test::Written([&](TextOutput& out) {
              test::WriteDocumentJsonReport(outcome, host, host, out);
            }));
}

// The members that are not always there, or not always known.
TEST(JsonReport, NamesTheHostAndOmittedMessagesWhenThereAreAny) {
  struct Case {
    const char* label;
    std::optional<std::string> host;
    std::size_t omitted;
    Json host_json;
    std::vector<std::string> keys;
  };
  // These are the fourteen members that the report has at the least; a null host keeps its member,
  // so the list is the same with and without a name.
  const std::vector<std::string> keys = {
      "program",    "version", "host",       "machine",    "checked_at",
      "policy",     "files",   "references", "messages",   "policy_problems",
      "attributes", "older",   "newer",      "exit_status"};
  std::vector<std::string> with_omitted = keys;
  // Positions are counted from the start: messages is at index 8, so its count goes in at 9. This
  // moves policy_problems to 10, and the second count therefore goes in at 11. Swapping the two
  // inserts would put one of them in the wrong place.
  with_omitted.insert(with_omitted.begin() + 9, "messages_omitted");
  with_omitted.insert(with_omitted.begin() + 11, "policy_problems_omitted");
  const Case cases[] = {
      {"every message kept", std::string("WS-0142"), 0, "WS-0142", keys},
      {"a host the system does not name", std::nullopt, 0, nullptr, keys},
      {"messages and problems beyond those kept", std::string("WS-0142"), 250, "WS-0142",
       with_omitted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OutcomeBuilder builder;
    builder.Message("Unknown Record: Stranger1");
    builder.PolicyProblem("Brenmoor.cfg", 2, "Colour", "'Colour' is no key");
    // Both counts get the same number, and one message and one problem are kept in each case; the
    // expected 250 thus shows that the counts cover what was left out and not the total.
    const Json report = Parse(Render(
        builder.MessagesOmitted(c.omitted).PolicyProblemsOmitted(c.omitted).Build(), c.host));
    std::vector<std::string> found;
    // Iterating over an ordered object yields the keys as they stood in the text, so the
    // comparison after the loop checks order as well as presence.
    for (const auto& [key, value] : report.items()) {
      found.push_back(key);
    }
    EXPECT_EQ(found, c.keys);
    EXPECT_EQ(report.at("host"), c.host_json);
    EXPECT_EQ(report.at("machine"), c.host_json);
    // The default of 0 stands in for a missing member. That a count of 0 is left out and not
    // written as 0 is settled by the comparison of the keys above.
    EXPECT_EQ(report.value("messages_omitted", std::size_t{0}), c.omitted);
    EXPECT_EQ(report.value("policy_problems_omitted", std::size_t{0}), c.omitted);
  }
}

// Files hold bytes: a byte that is no UTF-8 becomes U+FFFD, control characters are escaped,
// and everything else, UTF-8 beyond ASCII included, stays as it was.
TEST(JsonReport, WritesAnyBytesAsValidJson) {
  // Each field carries another kind of trouble: a path with backslashes, quotes and a control
  // byte, a lead byte followed by a bracket, a lone 0xFF and a character cut short at the end of a
  // name. Valid characters beyond ASCII stand among them, to show that the repair leaves them
  // alone.
  const CheckOutcome outcome =
      OutcomeBuilder()
          .Path(InputKind::kStatus, "C:\\Halvecote\\\"dump\"\x01.txt")
          .Message("Unknown Record: Tab\tName")
          .Message("Invalid Attribute Name: \xC3\x28")
          .Row("Bad\xFFName", ValueType::kStr, "caf\xC3\xA9\x01", "caf\xC3\xA9\x01",
               RowState::kCompliant)
          .Row("Cut\xE2\x82", ValueType::kStr, "\xCE\xA9", "tab\there\rbell\x07 del\x7F",
               RowState::kOlder, Reason::kDiffers)
          .Build();
  const std::string text = Render(outcome);
  // Only the last byte is a line feed, no other byte is a control character, and the whole
  // is UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // The cast keeps bytes from 0x80 on from turning negative where char is signed; without it
    // valid UTF-8 would fail this check.
    EXPECT_GE(static_cast<unsigned char>(text[i]), 0x20) << "byte " << i << " of " << text;
  }
  // The conversion is used only as a test of validity: it has no value if the text is not sound
  // UTF-8.
  EXPECT_TRUE(Utf8ToUtf16(text).has_value()) << text;
  EXPECT_NE(text.find(R"("actual":"tab\there\rbell\u0007 del)"
                      "\x7F"
                      R"(")"),
            std::string::npos)
      << text;

  const Json report = Parse(text);
  EXPECT_EQ(report.at("files").at("status").at("path"), "C:\\Halvecote\\\"dump\"\x01.txt");
  // After the lead byte 0xC3 comes 0x28, an opening bracket, which cannot continue a character.
  // Only the lead byte is replaced, and the bracket survives.
  EXPECT_EQ(report.at("messages"),
            Json::parse(R"(["Unknown Record: Tab\tName", "Invalid Attribute Name: \ufffd("])"));
  const Json& attributes = report.at("attributes");
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].at("name"), "Bad\xEF\xBF\xBDName");
  EXPECT_EQ(attributes[0].at("desired"), "caf\xC3\xA9\x01");
  EXPECT_EQ(attributes[0].at("actual"), "caf\xC3\xA9\x01");
  // A sequence cut short is one U+FFFD.
  EXPECT_EQ(attributes[1].at("name"), "Cut\xEF\xBF\xBD");
  EXPECT_EQ(attributes[1].at("desired"), "\xCE\xA9");
  EXPECT_EQ(attributes[1].at("actual"), "tab\there\rbell\x07 del\x7F");
}

// Every byte a text can hold: each control character, quotes, backslashes and slashes, UTF-8
// of every length, and each kind of sequence that is no UTF-8 (a stray continuation, a lead
// byte no character has, an overlong form, a surrogate, a code point past U+10FFFF, a
// sequence cut short by another lead and one cut short by the end).
std::string AwkwardText() {
  std::string text;
  // The bytes are pushed one at a time because the first of them is NUL, at which a literal
  // appended as a C string would end.
  for (int byte = 0; byte < 0x20; ++byte) {
    text.push_back(static_cast<char>(byte));
  }
  // The characters take two, three and four bytes in turn. The spaces between the groups also end
  // each hex escape, which would otherwise take in a following letter or digit that reads as hex.
  text += "\x7F \"quoted\" back\\slash /path/ caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  // C0 80 and C1 BF spell code points below U+0080 in two bytes, and E0 80 80 spells zero in
  // three. ED A0 80 would be the surrogate U+D800 and F4 90 80 80 would be U+110000, the first
  // past the end. F5 and FF can start no character at all.
  text += " \x80 \xBF\xBF \xC0\x80 \xC1\xBF \xE0\x80\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xF5 \xFF";
  // The unfinished character at the end must stay last: with anything appended here it would be
  // cut short by the next byte and no longer by the end of the text.
  text += " \xE2\x82\xC3\xA9 \xF0\x9F\x98 end\xE2\x82";
  return text;
}

// The streamed report gives the same bytes as the whole document did, for outcomes of every
// kind: each file state, each row state and reason, every byte a file can hold, empty texts,
// and enough rows of long values that the text crosses every buffer on its way out.
TEST(JsonReport, WritesTheBytesTheWholeDocumentGave) {
  const std::string awkward = AwkwardText();
  // 70 KiB, so one value alone is longer than 64 KiB. The size_t keeps the multiplication in the
  // type that the string's constructor takes.
  const std::string long_value(std::size_t{70} * 1024, 'v');
  OutcomeBuilder wide;
  // With two long values in each of the 63 rows, the report grows to more than 8 MiB. The awkward
  // bytes follow the long run in the desired value, so escapes also occur deep inside the output
  // and not only near its start.
  for (int i = 0; i < 63; ++i) {
    wide.Row("R" + std::to_string(i), ValueType::kStr, long_value + awkward,
             long_value + std::to_string(i), RowState::kOlder, Reason::kDiffers);
  }
  // The defaults let most cases name only a label and an outcome; host, machine and duplicate_of
  // are set where they differ, as for the fleet's machine, where all three differ from one another
  // or need escapes.
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::optional<std::string> host = std::string("WS-0142");
    std::optional<std::string> machine = std::string("WS-0142");
    std::optional<std::string> duplicate_of = std::nullopt;
  };
  // Some values sit at the edge of their type or meaning: a file modified at second 0 is not the
  // same as one without a time, 12345678901 omitted messages do not fit in 32 bits, and an empty
  // name, message or reading is a text and not null.
  const Case cases[] = {
      {"a check without rows", OutcomeBuilder().Build()},
      {"no host", OutcomeBuilder().Build(), std::nullopt, std::nullopt},
      {"a fleet's duplicate machine", OutcomeBuilder().Build(), "collector", awkward,
       "/dumps/" + awkward + ".txt"},
      {"every row state and reason",
       OutcomeBuilder()
           .Row("A", ValueType::kInt, "1", "1", RowState::kCompliant)
           .Row("B", ValueType::kStr, "x", "x", RowState::kIgnored, Reason::kIgnoreFlag)
           .Row("C", ValueType::kVer, "", "1", RowState::kIgnored, Reason::kEmptyValue)
           .Row("D", ValueType::kDt, "-7", std::nullopt, RowState::kOlder, Reason::kNoStatusLine)
           .Row("E", ValueType::kInt, "1", "9", RowState::kOlder, Reason::kAboveMaximum)
           .Row("F", ValueType::kInt, "1", "x", RowState::kOlder, Reason::kNotANumber)
           .Row("G", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Row("H", ValueType::kVer, "2.0", "1.0", RowState::kOlder, Reason::kLowerVersion)
           .Row("I", ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion)
           .Row("J", ValueType::kDt, "-7", "12/1/2026 11:02:44 PM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(1796547903, "2026-12-06T04:05:03-05:00")
           .Reading(1796184164, "2026-12-01T23:02:44-05:00")
           .Row("K", ValueType::kDt, "-7", "08.12.2026", RowState::kOlder, Reason::kUnreadableTime)
           .Threshold(1796547903, "2026-12-06T04:05:03-05:00")
           .Row("L", ValueType::kDt, "x", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kNoThreshold)
           .Row("M", ValueType::kDt, "400000", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(36356752703, std::nullopt)
           .Reading(1577858400, "2020-01-01T01:00:00-05:00")
           .Build()},
      {"texts of every byte",
       OutcomeBuilder()
           .Path(InputKind::kStatus, awkward)
           .Path(InputKind::kDefinitions, "C:\\Halvecote\\" + awkward)
           .File(InputKind::kReferences, FileState::kUnreadable, awkward)
           .References({awkward, "", "1.2\x01", "\xFF"})
           .Message(awkward)
           .Message("")
           .PolicyProblem(awkward, 3, awkward, awkward)
           .PolicyProblem("arguments", 0, "", "")
           .Row(awkward, ValueType::kStr, awkward, awkward, RowState::kOlder, Reason::kDiffers)
           .Row("", ValueType::kStr, "", "", RowState::kCompliant)
           .Row("D", ValueType::kDt, "-1", awkward, RowState::kOlder, Reason::kBeforeThreshold)
           .Threshold(1796547903, awkward)
           .Reading(1796184164, "")
           .Build()},
      {"files written, writable and not",
       OutcomeBuilder()
           .Modified(InputKind::kDefinitions, 1797000000)
           .Modified(InputKind::kReferences, 0)
           .Modified(InputKind::kStatus, 1797150000)
           .Writable(InputKind::kDefinitions, platform::OthersMayWrite::kNo,
                     platform::OthersMayWrite::kYes)
           .Writable(InputKind::kReferences, platform::OthersMayWrite::kNo,
                     platform::OthersMayWrite::kNo)
           .Build()},
      {"both policy files' digests", OutcomeBuilder()
                                         .Digest(InputKind::kDefinitions, std::string(64, 'a'))
                                         .Digest(InputKind::kReferences, std::string(64, 'b'))
                                         .Build()},
      {"a status file that kept changing", OutcomeBuilder()
                                               .File(InputKind::kStatus, FileState::kChanging)
                                               .Modified(InputKind::kStatus, 1797150000)
                                               .Build()},
      {"a status file held open", OutcomeBuilder()
                                      .File(InputKind::kStatus, FileState::kHeldOpen)
                                      .Modified(InputKind::kStatus, 1797150000)
                                      .Build()},
      {"a status file too old", OutcomeBuilder()
                                    .File(InputKind::kStatus, FileState::kTooOld)
                                    .Modified(InputKind::kStatus, 1796972400)
                                    .MaxAge(86400)
                                    .Build()},
      {"an empty status file", OutcomeBuilder()
                                   .File(InputKind::kStatus, FileState::kEmpty)
                                   .Modified(InputKind::kStatus, 1797150000)
                                   .Build()},
      {"no definitions, so no status read",
       OutcomeBuilder()
           .File(InputKind::kDefinitions, FileState::kUnreadable)
           .File(InputKind::kStatus, FileState::kNotRead)
           .Build()},
      {"an unreadable status file",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kUnreadable, "Permission denied")
           .Build()},
      {"messages and problems omitted", OutcomeBuilder()
                                            .Message("Unknown Record: X")
                                            .MessagesOmitted(12345678901)
                                            .PolicyProblem("Vantorel.cfg", 1, "X", "wrong")
                                            .PolicyProblemsOmitted(3)
                                            .Build()},
      {"63 rows of long values", wide.Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string streamed = test::Written([&](TextOutput& out) {
      WriteJsonReport(c.outcome, c.host, c.machine, out, c.duplicate_of);
    });
    // Gets exactly the same arguments as the streaming writer above, so a difference between the
    // texts can only come from the writers.
    const std::string document = test::Written([&](TextOutput& out) {
      test::WriteDocumentJsonReport(c.outcome, c.host, c.machine, out, c.duplicate_of);
    });
    EXPECT_EQ(streamed, document);
    // Equality alone would also hold if both writers made the same mistake, so the text has to
    // parse on its own and be a single line.
    EXPECT_NO_THROW(Parse(streamed));
  }
}

// A text is copied whole only when no byte of it needs looking at, and the bytes are looked
// at several at a time: each byte that needs an escape or a repair, and each that is just
// clear of one (a space, the neighbours of the quote and the backslash, DEL), at every place
// in texts of every length around those groups, gives the bytes the whole document gave.
TEST(JsonReport, EscapesEachAwkwardByteWhereverItStands) {
  std::vector<std::string> bytes;
  for (int byte = 0; byte < 0x20; ++byte) {
    // Built as one char by count, because from a C string the NUL would become an empty text and
    // that case would test nothing.
    bytes.emplace_back(1, static_cast<char>(byte));
  }
  // The last entries are not single valid bytes: a stray continuation, a whole character of two
  // bytes, one cut short after two of three, and a byte that UTF-8 never uses. They go through the
  // path that decodes, beside those that need an escape or none.
  for (const char* other :
       {" ", "!", "\"", "#", "[", "\\", "]", "~", "\x7F", "\x80", "\xC3\xA9", "\xE2\x82", "\xFF"}) {
    bytes.emplace_back(other);
  }
  // Puts the text into a message, so it passes through the writer's escaping, and returns both
  // reports, the streamed one first. A fresh outcome is built for each call, so no text is left
  // over from the one before.
  const auto report = [](const std::string& text) {
    const CheckOutcome outcome = OutcomeBuilder().Message(text).Build();
    const std::optional<std::string> host = std::string("WS-0142");
    return std::pair(
        test::Written([&](TextOutput& out) { WriteJsonReport(outcome, host, host, out); }),
        test::Written(
            [&](TextOutput& out) { test::WriteDocumentJsonReport(outcome, host, host, out); }));
  };
  // Lengths from 0 to 18 reach past both sides of 8 and of 16, so a text may end just before, at
  // or just after a group of either size. With 171 places and 45 entries this makes 7695 texts,
  // besides the plain ones.
  for (std::size_t length = 0; length <= 18; ++length) {
    const std::string plain(length, 'x');
    const auto [streamed, document] = report(plain);
    // The plain text is checked first, as it should take the path that copies without a change;
    // for length 0 it is the only check, since the loop below has no place to fill.
    EXPECT_EQ(streamed, document) << length << " plain bytes";
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string& byte : bytes) {
        // The entry replaces one x, so an entry of two bytes makes the text one byte longer. At
        // the last place at + 1 equals the length, for which substr gives an empty string and does
        // not throw.
        const std::string text = plain.substr(0, at) + byte + plain.substr(at + 1);
        const auto [with_byte, as_document] = report(text);
        // dump() throws on bytes that are no UTF-8, so the entry is repaired before it is shown;
        // as JSON a control character is readable in the failure message.
        EXPECT_EQ(with_byte, as_document)
            << "byte " << Json(ValidUtf8(byte)).dump() << " at " << at << " of " << length;
      }
    }
  }
}

// The policy's problems in JSON, streamed, are the bytes their document gave.
TEST(JsonReport, WritesThePolicyProblemsTheWholeDocumentGave) {
  const std::string awkward = AwkwardText();
  // The reason stays unset for a file that was read. The path is taken over as the shown path too,
  // so a case does not say which of the two a writer uses.
  const auto file = [](std::string name, std::string path, FileState state,
                       std::optional<std::string> reason = std::nullopt) {
    FileOutcome outcome;
    outcome.message_name = std::move(name);
    outcome.path = std::move(path);
    outcome.shown_path = outcome.path;
    outcome.state = state;
    outcome.reason = std::move(reason);
    return outcome;
  };
  // The references come first and the definitions second. Both have the same type, so the compiler
  // does not notice if a case swaps them; the names Brenmoor.cfg and Vantorel.cfg in the calls
  // tell which is which.
  const auto policy = [](FileOutcome references, FileOutcome definitions,
                         std::vector<PolicyProblem> problems = {}) {
    Policy made;
    made.references_file = std::move(references);
    made.definitions_file = std::move(definitions);
    made.problems = std::move(problems);
    return made;
  };
  // A line of 0 marks a problem that belongs to no line, as with the arguments below.
  const auto problem = [](std::string in, std::size_t line, std::string name, std::string what) {
    PolicyProblem made;
    made.file = std::move(in);
    made.line = line;
    made.name = std::move(name);
    made.problem = std::move(what);
    return made;
  };
  struct Case {
    const char* label;
    Policy policy;
  };
  // The line number 18446744073709551615 is the largest that 64 bits hold, so a writer that went
  // through a signed type would print it as -1. The last case has both files unreadable, one with
  // an empty path and a reason full of awkward bytes, and no problems besides.
  const Case cases[] = {
      {"no problems",
       policy(file("Brenmoor.cfg", "/etc/halvecote/Brenmoor.cfg", FileState::kRead),
              file("Vantorel.cfg", "/etc/halvecote/Vantorel.cfg", FileState::kRead))},
      {"problems of both files and the arguments, in every byte",
       policy(
           file("Brenmoor.cfg", "/etc/halvecote/Brenmoor.cfg", FileState::kRead),
           file("Vantorel.cfg", awkward, FileState::kRead),
           {problem("Vantorel.cfg", 4, awkward, awkward), problem("Brenmoor.cfg", 2, "ENGINE", ""),
            problem("arguments", 0, "", "'abc' is no dotted version"),
            problem("Vantorel.cfg", 18446744073709551615u, "Last", "the last line")})},
      {"a file that could not be read",
       policy(file("Brenmoor.cfg", "", FileState::kUnreadable, awkward),
              file("Vantorel.cfg", "/etc/halvecote/Vantorel.cfg", FileState::kUnreadable,
                   "No such file or directory"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string streamed =
        test::Written([&](TextOutput& out) { WriteJsonPolicyProblems(c.policy, out); });
    // The reference text comes from the document writer for this list, which is a separate
    // function from the one for the whole report; a change of format has to reach both pairs of
    // writers.
    const std::string document = test::Written(
        [&](TextOutput& out) { test::WriteDocumentJsonPolicyProblems(c.policy, out); });
    EXPECT_EQ(streamed, document);
    // As with the report, the list must be valid JSON on one line, which the comparison of the two
    // texts does not show by itself.
    EXPECT_NO_THROW(Parse(streamed));
  }
}

}  // namespace
}  // namespace halvecote
