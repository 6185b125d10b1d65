/*
 * Checks the plugin output text and the exit state that the Nagios report writers give for one
 * machine and for a fleet. The tests build outcomes in memory with OutcomeBuilder, write them into
 * a string through test::Written, and compare that string byte for byte with the expected output,
 * so a change of wording, order or spacing in a report has to be made here too. Fleet tests turn
 * short strings of row letters into outcomes, feed them to one NagiosFleetReport and one
 * FleetTotals side by side, and then write once. Two size tests hold the output against
 * kNagiosOutputLimit, and others cover the cutting of long rows and the replacing of characters
 * that Nagios would misread.
 */
#include "report/nagios_report.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "report/outcome_builder.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::OutcomeBuilder;

// The text and the state of one report, kept together so that a test can compare both from a
// single call. The -1 is none of the plugin states 0 to 3, so a state that was never assigned
// fails the comparison instead of passing as OK.
struct Rendered {
  std::string out;
  int state = -1;
};

Rendered Render(const CheckOutcome& outcome) {
  Rendered rendered;
  // The writer hands back two results by different ways: the lambda stores the returned state in
  // rendered through its reference capture, while the text comes back as the result of Written.
  rendered.out =
      test::Written([&](TextOutput& out) { rendered.state = WriteNagiosReport(outcome, out); });
  return rendered;
}

// Covers the summary, the performance data and the row lines together. Compliant and ignored rows
// get no line of their own; older and newer ones do, and the worst of them decides the state: an
// older row gives CRITICAL, newer rows alone give WARNING.
TEST(NagiosReport, GivesTheStateTheSummaryAndTheRows) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::string out;
    int state;
  };
  // In the performance data older carries a critical threshold of 0 and newer a warning threshold
  // of 0, so one such row is enough to pass it, in step with the state. In the large case 3 older,
  // 1 newer and 1 compliant row make the 5 checked. New is added first yet printed last, since
  // older rows go before newer ones. Scan prints the shown threshold in place of its -7, and Gone,
  // which has no actual value, leaves two spaces before its bracket.
  const Case cases[] = {
      {"OK: an ignored row is not counted as checked",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Row("Limit", ValueType::kInt, "5", "5", RowState::kCompliant)
           .Row("Skipped", ValueType::kStr, "x", "y", RowState::kIgnored, Reason::kIgnoreFlag)
           .Build(),
       "HALVECOTE OK - 0 older, 0 newer of 2 checked"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=2;;;0;63 policy_problems=0;;;0\n",
       kNagiosOk},
      {"OK: no rows at all", OutcomeBuilder().Build(),
       "HALVECOTE OK - 0 older, 0 newer of 0 checked"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=0;;;0;63 policy_problems=0;;;0\n",
       kNagiosOk},
      {"WARNING: newer rows only, and they are listed",
       OutcomeBuilder()
           .Row("Engine", ValueType::kVer, "1.0", "1.1", RowState::kNewer, Reason::kHigherVersion)
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Build(),
       "HALVECOTE WARNING - 0 older, 1 newer of 2 checked"
       " | older=0;;0;0;63 newer=1;0;;0;63 checked=2;;;0;63 policy_problems=0;;;0\n"
       "Engine: desired 1.0, actual 1.1 (higher_version)\n",
       kNagiosWarning},
      {"CRITICAL: the older rows in table order, then the newer ones; a failing date row shows "
       "its threshold as the text report does, a row no line named an empty value",
       OutcomeBuilder()
           .Row("New", ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion)
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Row("Scan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(1796547903, "2026-12-06T04:05:03-05:00")
           .Reading(1577858400, "2020-01-01T01:00:00-05:00")
           .ShownThreshold("12/ 6/2026 04:05:03 AM")
           .Row("Gone", ValueType::kInt, "5", std::nullopt, RowState::kOlder, Reason::kNoStatusLine)
           .Row("Sig", ValueType::kVer, "1.0", "1.0.0", RowState::kCompliant)
           .Build(),
       "HALVECOTE CRITICAL - 3 older, 1 newer of 5 checked"
       " | older=3;;0;0;63 newer=1;0;;0;63 checked=5;;;0;63 policy_problems=0;;;0\n"
       "Mode: desired On, actual Off (differs)\n"
       "Scan: desired 12/ 6/2026 04:05:03 AM, actual 1/1/2020 1:00:00 AM (before_threshold)\n"
       "Gone: desired 5, actual  (no_status_line)\n"
       "New: desired 1.0, actual 2.0 (higher_version)\n",
       kNagiosCritical},
      {"a reference file that could not be read does not stop the check, and is named",
       OutcomeBuilder()
           .File(InputKind::kReferences, FileState::kUnreadable, "Permission denied")
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Build(),
       "HALVECOTE CRITICAL - 1 older, 0 newer of 1 checked; cannot read "
       "/etc/halvecote/Brenmoor.cfg: Permission denied"
       " | older=1;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=0;;;0\n"
       "Mode: desired On, actual Off (differs)\n",
       kNagiosCritical},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the trace puts
  // the label of the failing case into the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered rendered = Render(c.outcome);
    EXPECT_EQ(rendered.out, c.out);
    EXPECT_EQ(rendered.state, c.state);
  }
}

// A policy with problems, or one that others may write, is no all-clear: an OK becomes a
// WARNING that says why on its first line; a worse state stays as it is.
TEST(NagiosReport, WarnsOfAPolicyWithProblems) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::string out;
    int state;
  };
  const std::string writable =
      "the file can be written by users other than the administrators: any of them can change "
      "what every check decides";
  const std::string unknown_key =
      "'EngineVer' is no key but a name for VER rows; the key EngineVersion gives EngineVer: the "
      "pair is ignored";
  // One compliant row makes the outcome OK by itself, so a WARNING in the cases that start from
  // here can come only from the policy problem. The lambda returns by value, which gives each case
  // a builder of its own to extend.
  auto compliant = [] {
    return OutcomeBuilder().Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant);
  };
  const Case cases[] = {
      {"OK with a key misspelt becomes WARNING",
       compliant().PolicyProblem("Brenmoor.cfg", 1, "EngineVer", unknown_key).Build(),
       "HALVECOTE WARNING - 0 older, 0 newer of 1 checked; 1 policy problem"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=1;;;0\n"
       "policy: Brenmoor.cfg:1: EngineVer: " +
           unknown_key + "\n",
       kNagiosWarning},
      {"OK with both files writable by others becomes WARNING",
       compliant()
           .PolicyProblem("Vantorel.cfg", 0, "/etc/halvecote/Vantorel.cfg", writable)
           .PolicyProblem("Brenmoor.cfg", 0, "/etc/halvecote/Brenmoor.cfg", writable)
           .Build(),
       "HALVECOTE WARNING - 0 older, 0 newer of 1 checked; 2 policy problems"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=2;;;0\n"
       "policy: Vantorel.cfg: /etc/halvecote/Vantorel.cfg: " +
           writable +
           "\n"
           "policy: Brenmoor.cfg: /etc/halvecote/Brenmoor.cfg: " +
           writable + "\n",
       kNagiosWarning},
      {"who may write it and how to stop them follow the problem",
       compliant()
           .WriteAccessProblem("Vantorel.cfg", "C:\\Halvecote", writable,
                               "NT AUTHORITY\\Authenticated Users",
                               "icacls \"C:\\Halvecote\" /inheritance:r")
           .Build(),
       "HALVECOTE WARNING - 0 older, 0 newer of 1 checked; 1 policy problem"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=1;;;0\n"
       "policy: Vantorel.cfg: C:\\Halvecote: " +
           writable +
           "\n"
           "policy: C:\\Halvecote: NT AUTHORITY\\Authenticated Users may change it; to take that "
           "away: icacls \"C:\\Halvecote\" /inheritance:r\n",
       kNagiosWarning},
      {"problems beyond those kept count too",
       compliant()
           .PolicyProblem("Brenmoor.cfg", 1, "EngineVer", unknown_key)
           .PolicyProblemsOmitted(4)
           .Build(),
       "HALVECOTE WARNING - 0 older, 0 newer of 1 checked; 5 policy problems"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=5;;;0\n"
       "policy: Brenmoor.cfg:1: EngineVer: " +
           unknown_key + "\n",
       kNagiosWarning},
      {"CRITICAL stays CRITICAL",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .PolicyProblem("Brenmoor.cfg", 1, "EngineVer", unknown_key)
           .Build(),
       "HALVECOTE CRITICAL - 1 older, 0 newer of 1 checked; 1 policy problem"
       " | older=1;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63 policy_problems=1;;;0\n"
       "Mode: desired On, actual Off (differs)\n"
       "policy: Brenmoor.cfg:1: EngineVer: " +
           unknown_key + "\n",
       kNagiosCritical},
      {"a stale dump stays CRITICAL",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, 1796972400)
           .MaxAge(86400)
           .PolicyProblem("Brenmoor.cfg", 1, "EngineVer", unknown_key)
           .Build(),
       "HALVECOTE CRITICAL - status dump written 50h 5m ago, older than 1d"
       " | older=U;;0;0;63 newer=U;0;;0;63 checked=U;;;0;63 policy_problems=1;;;0"
       " age=180303s;;86400;0\n"
       "policy: Brenmoor.cfg:1: EngineVer: " +
           unknown_key + "\n",
       kNagiosCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered rendered = Render(c.outcome);
    EXPECT_EQ(rendered.out, c.out);
    EXPECT_EQ(rendered.state, c.state);
  }
}

// A check that was not made says why on its one line: UNKNOWN for a needed file that could
// not be read, CRITICAL for a dump older than allowed, with the allowance in its largest
// whole unit.
TEST(NagiosReport, SaysWhyTheCheckWasNotMade) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::string out;
    int state;
  };
  // The reason expected where a case gives File no text of its own.
  const std::string missing = ": No such file or directory";
  const std::string definitions = "/etc/halvecote/Vantorel.cfg";
  const std::string status = "/etc/halvecote/Brenmoor.txt";
  // The three row counts read U, the plugin convention for a value that could not be determined,
  // and keep their thresholds. The policy problem count is still known without a check, so it
  // stays a number.
  const std::string unknown_counts =
      " | older=U;;0;0;63 newer=U;0;;0;63 checked=U;;;0;63 policy_problems=0;;;0";
  // 2026-12-11 07:00:00 UTC.
  auto stale = [](std::int64_t max_age) {
    return OutcomeBuilder()
        .File(InputKind::kStatus, FileState::kTooOld)
        .Modified(InputKind::kStatus, 1796972400)
        .MaxAge(max_age);
  };
  // The allowance is shown in the largest unit that divides it evenly: 172800 s is 2d, 93600 s is
  // no whole number of days and becomes 26h, and 5400 s is no whole number of hours and becomes
  // 90m. The performance data keeps the same allowance in seconds as the critical threshold of
  // age. An unreadable definition file outranks a stale dump, so that case is UNKNOWN. An
  // unreadable reference file is not mentioned once the check itself was not made, and an empty
  // path is printed as a pair of quotes so that it can be seen.
  const Case cases[] = {
      {"no definition file",
       OutcomeBuilder().File(InputKind::kDefinitions, FileState::kUnreadable).Build(),
       "HALVECOTE UNKNOWN - cannot read " + definitions + missing + "\n", kNagiosUnknown},
      {"a status file that broke off",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kUnreadable, "Input/output error")
           .Build(),
       "HALVECOTE UNKNOWN - cannot read " + status + ": Input/output error\n", kNagiosUnknown},
      {"a status file that kept changing",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kChanging).Build(),
       "HALVECOTE UNKNOWN - cannot read " + status + ": changed while being read\n",
       kNagiosUnknown},
      {"a status file that a writer held open",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kHeldOpen).Build(),
       "HALVECOTE UNKNOWN - cannot read " + status + ": held open by a writer\n", kNagiosUnknown},
      {"an empty status path",
       OutcomeBuilder()
           .Path(InputKind::kStatus, "")
           .File(InputKind::kStatus, FileState::kUnreadable)
           .Build(),
       "HALVECOTE UNKNOWN - cannot read \"\"" + missing + "\n", kNagiosUnknown},
      {"neither needed file; the reference file is not named",
       OutcomeBuilder()
           .File(InputKind::kReferences, FileState::kUnreadable)
           .File(InputKind::kDefinitions, FileState::kUnreadable)
           .File(InputKind::kStatus, FileState::kUnreadable)
           .Build(),
       "HALVECOTE UNKNOWN - cannot read " + definitions + missing + "; cannot read " + status +
           missing + "\n",
       kNagiosUnknown},
      {"no definition file beside a stale dump",
       stale(86400).File(InputKind::kDefinitions, FileState::kUnreadable).Build(),
       "HALVECOTE UNKNOWN - cannot read " + definitions + missing + "\n", kNagiosUnknown},
      // The counts could not be made ('U'), and the dump's age is graphed beside them.
      {"a stale dump, allowed days", stale(2 * 86400).Build(),
       "HALVECOTE CRITICAL - status dump written 50h 5m ago, older than 2d" + unknown_counts +
           " age=180303s;;172800;0\n",
       kNagiosCritical},
      {"a stale dump, allowed hours", stale(26 * 3600).Build(),
       "HALVECOTE CRITICAL - status dump written 50h 5m ago, older than 26h" + unknown_counts +
           " age=180303s;;93600;0\n",
       kNagiosCritical},
      {"a stale dump, allowed minutes", stale(90 * 60).Build(),
       "HALVECOTE CRITICAL - status dump written 50h 5m ago, older than 90m" + unknown_counts +
           " age=180303s;;5400;0\n",
       kNagiosCritical},
      {"a stale dump beside an unreadable reference file",
       stale(86400).File(InputKind::kReferences, FileState::kUnreadable).Build(),
       "HALVECOTE CRITICAL - status dump written 50h 5m ago, older than 1d" + unknown_counts +
           " age=180303s;;86400;0\n",
       kNagiosCritical},
      {"an empty dump, which is named",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kEmpty).Build(),
       "HALVECOTE CRITICAL - status dump " + status + " holds no status line" + unknown_counts +
           "\n",
       kNagiosCritical},
      {"a dump of no row's name, which is named",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kUnrelated).Build(),
       "HALVECOTE CRITICAL - status dump " + status + " names none of the policy's attributes" +
           unknown_counts + "\n",
       kNagiosCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered rendered = Render(c.outcome);
    EXPECT_EQ(rendered.out, c.out);
    EXPECT_EQ(rendered.state, c.state);
  }
}

// A '|' would start performance data and a control character would break the line; text
// beyond ASCII stays as it is.
TEST(NagiosReport, KeepsTextsFromTheFilesOnTheirLine) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    std::string out;
  };
  const Case cases[] = {
      {"rows",
       OutcomeBuilder()
           .Row("Pipe|Name", ValueType::kStr, "a|b", "a|c", RowState::kOlder, Reason::kDiffers)
           .Row("Tab", ValueType::kStr, "x", "x\ty\rz\x7F\x01", RowState::kOlder, Reason::kDiffers)
           .Row("Owner", ValueType::kStr, "Zo\xC3\xAB", "Zo\xC3\xA9", RowState::kOlder,
                Reason::kDiffers)
           .Build(),
       "HALVECOTE CRITICAL - 3 older, 0 newer of 3 checked"
       " | older=3;;0;0;63 newer=0;0;;0;63 checked=3;;;0;63 policy_problems=0;;;0\n"
       "Pipe?Name: desired a?b, actual a?c (differs)\n"
       "Tab: desired x, actual x?y?z?? (differs)\n"
       "Owner: desired Zo\xC3\xAB, actual Zo\xC3\xA9 (differs)\n"},
      {"a path and a reason in the summary",
       OutcomeBuilder()
           .Path(InputKind::kReferences, "C:\\a|b\nc.cfg")
           .File(InputKind::kReferences, FileState::kUnreadable, "bad|\treason")
           .Build(),
       "HALVECOTE OK - 0 older, 0 newer of 0 checked; cannot read C:\\a?b?c.cfg: bad??reason"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=0;;;0;63 policy_problems=0;;;0\n"},
      {"a path on the line of a check not made",
       OutcomeBuilder()
           .Path(InputKind::kStatus, "/srv/dump|1\r.txt")
           .File(InputKind::kStatus, FileState::kUnreadable)
           .Build(),
       "HALVECOTE UNKNOWN - cannot read /srv/dump?1?.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Render(c.outcome).out, c.out);
  }
}

// A row line is cut to 300 bytes with "...", never inside a UTF-8 character.
TEST(NagiosReport, CutsLongRowLinesBetweenCharacters) {
  // What the report appends to a row name in these cases, 34 bytes. The names are sized from it,
  // so 266 letters make a line of exactly 300 bytes and 267 make one of 301.
  const std::string tail = ": desired On, actual Off (differs)";
  const std::string ascii_300(300 - tail.size(), 'n');
  const std::string ascii_301(301 - tail.size(), 'n');
  std::string two_byte;   // é, 300 bytes
  std::string four_byte;  // U+1F6E1, 300 bytes
  // Both names fill 300 bytes by themselves, 150 characters of two bytes or 75 of four, so the cut
  // falls inside the name and the whole tail is lost.
  for (int i = 0; i < 150; ++i) {
    two_byte += "\xC3\xA9";
  }
  for (int i = 0; i < 75; ++i) {
    four_byte += "\xF0\x9F\x9B\xA1";
  }
  struct Case {
    const char* label;
    std::string name;
    std::string line;
  };
  // The dots count towards the 300 bytes, which leaves 297 for text. ASCII uses them all. The
  // other two names have a character boundary at 296, after 148 or 74 characters, so their cut
  // lines come to 299 bytes.
  const Case cases[] = {
      {"300 bytes stay whole", ascii_300, ascii_300 + tail},
      {"301 bytes are cut to 300", ascii_301, (ascii_301 + tail).substr(0, 297) + "..."},
      // The 297th byte falls inside a character, which goes whole.
      {"two-byte characters", two_byte, two_byte.substr(0, 296) + "..."},
      {"four-byte characters", four_byte, four_byte.substr(0, 296) + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CheckOutcome outcome =
        OutcomeBuilder()
            .Row(c.name, ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
            .Build();
    const std::string out = Render(outcome).out;
    // Skips the summary line, whose content is tested elsewhere. With one row and no policy
    // problems, the rest of the output is that row's line alone.
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.line + "\n");
  }
}

// Agents keep 8 KB of a plugin's output, and the report uses it to the last byte: the last
// row needs no room for a count of rows left out, and a byte more leaves it out.
TEST(NagiosReport, FillsWhatAgentsKeepToTheLastByte) {
  constexpr int kRows = 30;
  // The summary counts all 30 rows even when the last one is left out, so both cases share this
  // first line.
  const std::string first_line =
      "HALVECOTE CRITICAL - 30 older, 0 newer of 30 checked"
      " | older=30;;0;0;63 newer=0;0;;0;63 checked=30;;;0;63 policy_problems=0;;;0\n";
  const std::string tail = ": desired On, actual Off (differs)";
  // A row name whose line is `size` bytes long.
  auto name_of = [&](int row, std::size_t size) {
    std::string name = "Row" + std::to_string(row);
    name.resize(size - tail.size(), 'x');
    return name;
  };
  std::string lines;  // of every row but the last
  // At 270 bytes these lines stay under the 300-byte cut, so their length in the output is the one
  // reckoned here. With newlines the 29 of them take 29 * 271 = 7859 bytes, and the first line
  // takes another 128.
  for (int row = 0; row + 1 < kRows; ++row) {
    lines += name_of(row, 270) + tail + "\n";
  }
  // What is left for the text of the last row after the first line and the other rows; the 1 is
  // for its own newline. It is derived from the limit, so the test follows if the limit changes,
  // as long as the result stays within the 300 bytes of an uncut line.
  const std::size_t last_fits = kNagiosOutputLimit - first_line.size() - lines.size() - 1;
  struct Case {
    const char* label;
    std::size_t last_size;
    std::string out;
  };
  const Case cases[] = {
      {"the last row ends at the limit", last_fits,
       first_line + lines + name_of(kRows - 1, last_fits) + tail + "\n"},
      {"a byte more leaves it out", last_fits + 1, first_line + lines + "... and 1 more rows\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OutcomeBuilder builder;
    // Adds the same rows that the expected text was made from; only the last one takes its length
    // from the case.
    for (int row = 0; row < kRows; ++row) {
      builder.Row(name_of(row, row + 1 < kRows ? 270 : c.last_size), ValueType::kStr, "On", "Off",
                  RowState::kOlder, Reason::kDiffers);
    }
    const Rendered rendered = Render(builder.Build());
    EXPECT_EQ(rendered.out, c.out);
    EXPECT_LE(rendered.out.size(), kNagiosOutputLimit);
    EXPECT_EQ(rendered.state, kNagiosCritical);
  }
}

// The rows A, B, C of a fleet's machine: 'o' older, 'n' newer, 'c' compliant.
CheckOutcome FleetMachine(const std::string& rows) {
  OutcomeBuilder builder;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name(1, static_cast<char>('A' + i));
    if (rows[i] == 'o') {
      builder.Row(name, ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers);
    } else if (rows[i] == 'n') {
      builder.Row(name, ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion);
    } else {
      builder.Row(name, ValueType::kStr, "On", "On", RowState::kCompliant);
    }
  }
  return builder.Build();
}

struct FleetRendered {
  std::string out;
  int state = -1;
};

// A fleet of machines given by their rows (FleetMachine), "-" for one whose dump is gone.
FleetRendered RenderFleet(const std::vector<std::string>& machines, std::size_t top = 0) {
  NagiosFleetReport plugin(top);
  // The defined names are the ones FleetMachine gives to the first three rows; a machine string of
  // more than three letters would make rows that this table doesn't define.
  plugin.SetAttributes(test::DefinedTable("A STR On 0\nB STR On 0\nC VER 1.0 0\n"));
  FleetTotals totals;
  for (std::size_t i = 0; i < machines.size(); ++i) {
    const CheckOutcome outcome =
        machines[i] == "-"
            ? OutcomeBuilder().File(InputKind::kStatus, FileState::kUnreadable, "gone").Build()
            : FleetMachine(machines[i]);
    // The report and the totals gather separately, and Write is given both: the same outcome must
    // go to each of them, or the counts in the summary would disagree with the lines below it.
    plugin.Add("WS-" + std::to_string(i + 1), outcome);
    totals.Add(outcome);
  }
  FleetRendered rendered;
  rendered.out =
      test::Written([&](TextOutput& out) { rendered.state = plugin.Write(totals, false, out); });
  return rendered;
}

// What fails, attribute by attribute, comes first; then the machines, those behind the state
// before those whose newer rows alone make a WARNING, so that no WARNING names no machine.
TEST(NagiosFleetReport, NamesWhatFailsAndTheMachinesBehindTheState) {
  struct Case {
    const char* label;
    std::vector<std::string> machines;
    std::size_t top;
    std::string out;
    int state;
  };
  // In the second case A is older on WS-2 and WS-4 and C is newer on WS-1 and WS-4. WS-3 could not
  // be checked, so it adds to no attribute, yet it is listed among the machines behind the state,
  // in the order they were added; WS-1 has newer rows alone and comes last. The top lines rank by
  // older rows, WS-3 with 3 before WS-2 with 2, and do not replace the plain list, where both
  // appear again.
  const Case cases[] = {
      {"newer rows alone",
       {"ccc", "ccn"},
       0,
       "HALVECOTE WARNING - 0 of 2 machines not compliant, 0 not checked; 1 machine with newer "
       "rows | machines=2 noncompliant=0 unchecked=0 policy_problems=0;;;0\n"
       "attribute: C: 0 machines older, 1 newer\n"
       "WS-2: 0 older, 1 newer\n",
       kNagiosWarning},
      {"older rows first, the machines with newer rows alone after them",
       {"ccn", "occ", "-", "oon"},
       0,
       "HALVECOTE CRITICAL - 2 of 4 machines not compliant, 1 not checked; 2 machines with newer "
       "rows | machines=4 noncompliant=2 unchecked=1 policy_problems=0;;;0\n"
       "attribute: A: 2 machines older, 0 newer\n"
       "attribute: B: 1 machine older, 0 newer\n"
       "attribute: C: 0 machines older, 2 newer\n"
       "WS-2: 1 older, 0 newer\n"
       "WS-3: cannot read /etc/halvecote/Brenmoor.txt: gone\n"
       "WS-4: 2 older, 1 newer\n"
       "WS-1: 0 older, 1 newer\n",
       kNagiosCritical},
      {"the top machines",
       {"occ", "oon", "ooo", "ccc"},
       2,
       "HALVECOTE CRITICAL - 3 of 4 machines not compliant, 0 not checked; 1 machine with newer "
       "rows | machines=4 noncompliant=3 unchecked=0 policy_problems=0;;;0\n"
       "attribute: A: 3 machines older, 0 newer\n"
       "attribute: B: 2 machines older, 0 newer\n"
       "attribute: C: 1 machine older, 1 newer\n"
       "top: WS-3: 3 older, 0 newer\n"
       "top: WS-2: 2 older, 1 newer\n"
       "WS-1: 1 older, 0 newer\n"
       "WS-2: 2 older, 1 newer\n"
       "WS-3: 3 older, 0 newer\n",
       kNagiosCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const FleetRendered rendered = RenderFleet(c.machines, c.top);
    EXPECT_EQ(rendered.out, c.out);
    EXPECT_EQ(rendered.state, c.state);
  }
}

// However large the fleet, the output stays within what agents keep, and what it leaves out it
// counts: each part's lines written and counted come to all of them.
TEST(NagiosFleetReport, StaysWithinWhatAgentsKeepAtTwentyThousandMachines) {
  std::vector<std::string> machines;
  std::size_t failing = 0;  // not compliant, not checked, or with newer rows
  // Eight kinds repeated over 20000 machines come to 2500 of each. Three kinds have an older row,
  // which gives 7500 not compliant; one is not checked, 2500; three have a newer row, 7500. The
  // kind "oon" belongs to both the first and the last group, so these numbers don't add up to the
  // failing machines.
  const char* const kKinds[] = {"ccc", "occ", "ccn", "oon", "-", "ooo", "ccc", "cnc"};
  for (std::size_t i = 0; i < 20000; ++i) {
    machines.emplace_back(kKinds[i % std::size(kKinds)]);
    // Two of the eight kinds are "ccc", so failing ends at 15000. The comparison is between a
    // std::string and a literal, by content and not by pointer.
    failing += machines.back() == "ccc" ? 0 : 1;
  }
  // No top list, one of ten machines, and one so long that its lines alone would pass the limit
  // and part of it has to be counted instead.
  for (const std::size_t top : {std::size_t{0}, std::size_t{10}, std::size_t{1000}}) {
    SCOPED_TRACE("top " + std::to_string(top));
    const FleetRendered rendered = RenderFleet(machines, top);
    EXPECT_EQ(rendered.state, kNagiosCritical);
    EXPECT_LE(rendered.out.size(), kNagiosOutputLimit);
    // An ASSERT, since sorting the lines below makes no sense if the output doesn't begin as it
    // should. The message is held to 200 bytes rather than the whole output.
    ASSERT_TRUE(rendered.out.starts_with(
        "HALVECOTE CRITICAL - 7500 of 20000 machines not compliant, 2500 not checked; 7500 "
        "machines with newer rows | "))
        << rendered.out.substr(0, 200);
    std::size_t attributes = 0;
    std::size_t top_lines = 0;
    std::size_t machine_lines = 0;
    std::size_t counted_top = 0;
    std::size_t counted_machines = 0;
    std::istringstream lines(rendered.out);
    std::string line;
    // Drops the summary line, so that the loop sees only the lines of the parts.
    std::getline(lines, line);
    // Sorts the lines by their prefix and reads the two counts of what was left out. "... and " is
    // 8 characters long, so substr(8) starts at the number, and stoul stops at the space after it.
    // Anything else must be a machine line; an unknown kind of line ends the test rather than
    // being counted wrongly.
    while (std::getline(lines, line)) {
      if (line.starts_with("attribute: ")) {
        ++attributes;
      } else if (line.starts_with("top: ")) {
        ++top_lines;
      } else if (line.starts_with("... and ") && line.ends_with(" more top machines")) {
        counted_top = std::stoul(line.substr(8));
      } else if (line.starts_with("... and ") && line.ends_with(" more machines")) {
        counted_machines = std::stoul(line.substr(8));
      } else {
        ASSERT_TRUE(line.starts_with("WS-")) << line;
        ++machine_lines;
      }
    }
    EXPECT_EQ(attributes, 3U);
    // Holds only while top is no larger than the number of machines that can be ranked; 1000 is
    // well below the failing ones here. With top at 0 both sides are 0, so a stray top line or
    // count would fail.
    EXPECT_EQ(top_lines + counted_top, top);
    EXPECT_EQ(machine_lines + counted_machines, failing);
    // Lines for 15000 machines can't fit within the limit, so a count of machines left out has to
    // be present.
    EXPECT_GT(counted_machines, 0U);
  }
}

// Covers the case in which there is no outcome to report, only a reason. That text goes through
// the same replacing of '|' as the texts from files, and the output is one line without
// performance data.
TEST(NagiosReport, UnknownStatesTheReason) {
  int state = -1;
  EXPECT_EQ(test::Written([&](TextOutput& out) {
              state = WriteNagiosUnknown("unknown option '--a|b'", out);
            }),
            "HALVECOTE UNKNOWN - unknown option '--a?b'\n");
  EXPECT_EQ(state, kNagiosUnknown);
}

}  // namespace
}  // namespace halvecote
