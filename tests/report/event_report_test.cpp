/*
 * Builds check outcomes in memory and compares the event that EventOf makes of each: its level,
 * its ID, its headline and its detail lines. Three tests go through EventOf, for the choice of
 * event, the size limits and the cutting of a long line. The last one leaves EventOf aside and
 * reads the message table from the source tree, because its texts have to agree with what
 * EventHeadline returns.
 */
#include "report/event_report.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/outcome_builder.hpp"

namespace halvecote {
namespace {

using platform::EventLevel;
using test::OutcomeBuilder;

// The detail lines are compared whole, so their order, their number and their exact text are all
// fixed here. An event for a check that was made opens with the counts; one for a check not made
// holds only the reasons.
TEST(EventReport, ChoosesTheEventAndItsDetailsFromTheOutcome) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    EventLevel level;
    std::uint32_t id;
    std::vector<std::string> lines;
  };
  // Some expected numbers are worked out from several calls. Two problems kept and four omitted
  // give "6 policy problems", with only the two listed. An age of 50h 5m is 180,300 seconds, past
  // the limit of 86,400, which is shown as 1d. Of three rows with one ignored, "2 checked" remain.
  const Case cases[] = {
      {"compliant: ignored rows are not counted, newer rows are counted and not listed",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Row("Engine", ValueType::kVer, "1.0", "1.1", RowState::kNewer, Reason::kHigherVersion)
           .Row("Skipped", ValueType::kStr, "x", "y", RowState::kIgnored, Reason::kIgnoreFlag)
           .Build(),
       EventLevel::kInformation,
       kEventCompliant,
       {"0 older, 1 newer of 2 checked in /etc/halvecote/Brenmoor.txt"}},
      {"not compliant: the older rows alone, in table order, a failing date row with the "
       "threshold the text report shows and a row no line named with an empty value",
       OutcomeBuilder()
           .Row("New", ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion)
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Row("Scan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM", RowState::kOlder,
                Reason::kBeforeThreshold)
           .Threshold(1796547903, "2026-12-06T04:05:03-05:00")
           .ShownThreshold("12/ 6/2026 04:05:03 AM")
           .Row("Gone", ValueType::kInt, "5", std::nullopt, RowState::kOlder, Reason::kNoStatusLine)
           .Build(),
       EventLevel::kWarning,
       kEventNotCompliant,
       {"3 older, 1 newer of 4 checked in /etc/halvecote/Brenmoor.txt",
        "Mode: desired On, actual Off (differs)",
        "Scan: desired 12/ 6/2026 04:05:03 AM, actual 1/1/2020 1:00:00 AM (before_threshold)",
        "Gone: desired 5, actual  (no_status_line)"}},
      {"not compliant with policy problems: the problems are counted, the rows listed",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .PolicyProblem("Vantorel.cfg", 3, "Mode", "defined twice")
           .Build(),
       EventLevel::kWarning,
       kEventNotCompliant,
       {"1 older, 0 newer of 1 checked in /etc/halvecote/Brenmoor.txt; 1 policy problem",
        "Mode: desired On, actual Off (differs)"}},
      {"compliant, but the policy has problems: each listed, those not kept counted",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .PolicyProblem("Vantorel.cfg", 3, "Mode", "defined twice")
           .PolicyProblem("arguments", 0, "EngineVer", "not a dotted version")
           .PolicyProblemsOmitted(4)
           .Build(),
       EventLevel::kWarning,
       kEventPolicyProblems,
       {"0 older, 0 newer of 1 checked in /etc/halvecote/Brenmoor.txt; 6 policy problems",
        "Vantorel.cfg:3: Mode: defined twice", "arguments: EngineVer: not a dotted version",
        "... and 4 more policy problems"}},
      {"a reference file that could not be read is named, and the check stands",
       OutcomeBuilder()
           .File(InputKind::kReferences, FileState::kUnreadable, "Permission denied")
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Build(),
       EventLevel::kInformation,
       kEventCompliant,
       {"0 older, 0 newer of 1 checked in /etc/halvecote/Brenmoor.txt",
        "cannot read /etc/halvecote/Brenmoor.cfg: Permission denied"}},
      {"not checked: each needed file that could not be read, with its reason",
       OutcomeBuilder()
           .File(InputKind::kDefinitions, FileState::kUnreadable)
           .File(InputKind::kStatus, FileState::kHeldOpen)
           .Build(),
       EventLevel::kError,
       kEventNotChecked,
       {"cannot read /etc/halvecote/Vantorel.cfg: No such file or directory",
        "cannot read /etc/halvecote/Brenmoor.txt: held open by a writer"}},
      {"not checked: a stale dump, whose policy problems change nothing",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, 1796972400)
           .MaxAge(86400)
           .PolicyProblem("Vantorel.cfg", 3, "Mode", "defined twice")
           .Build(),
       EventLevel::kError,
       kEventNotChecked,
       {"status file /etc/halvecote/Brenmoor.txt written 50h 5m ago, older than 1d"}},
      {"not checked: a dump that names none of the policy's attributes",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kUnrelated).Build(),
       EventLevel::kError,
       kEventNotChecked,
       {"status file /etc/halvecote/Brenmoor.txt names none of the policy's attributes"}},
      {"a line feed or an escape from the files cannot start a line or reach a viewer",
       OutcomeBuilder()
           .Path(InputKind::kStatus, "/tmp/a\nb.txt")
           .Row("Mo\nde", ValueType::kStr, "On", "O\x1b[2Jff", RowState::kOlder, Reason::kDiffers)
           .Build(),
       EventLevel::kWarning,
       kEventNotCompliant,
       {"1 older, 0 newer of 1 checked in /tmp/a\\nb.txt",
        "Mo\\nde: desired On, actual O\\x1b[2Jff (differs)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const platform::LogEvent event = EventOf(c.outcome);
    EXPECT_EQ(event.level, c.level);
    EXPECT_EQ(event.id, c.id);
    // Ties the headline to the ID alone, whatever the outcome holds; the wording itself is held to
    // the message table by the last test.
    EXPECT_EQ(event.headline, EventHeadline(c.id));
    EXPECT_EQ(event.lines, c.lines);
  }
}

TEST(EventReport, StaysWithinWhatTheLogTakesOfAnEvent) {
  // 63 rows of 1,000-byte values: each line is cut, and those past the limit are counted.
  OutcomeBuilder builder;
  const std::string long_value(1000, 'v');
  for (int i = 0; i < 63; ++i) {
    // The names differ only in their number, so a line that is missing or out of place can be told
    // from its neighbours.
    builder.Row("Row" + std::to_string(i), ValueType::kStr, "On", long_value, RowState::kOlder,
                Reason::kDiffers);
  }
  const platform::LogEvent event = EventOf(builder.Build());
  std::size_t bytes = 0;
  for (const std::string& line : event.lines) {
    SCOPED_TRACE(line);
    // The limit is in bytes and includes the "..." that ends a cut line.
    EXPECT_LE(line.size(), 300u);
    // Each line counts for two bytes more than its own text, so keeping the text alone within the
    // limit may not be enough. The headline is not in this sum.
    bytes += line.size() + 2;
  }
  EXPECT_LE(bytes, kEventTextLimit);
  // Stops the test here if there are too few lines, since the code below reads the second line and
  // subtracts 2 from an unsigned size.
  ASSERT_GE(event.lines.size(), 3u);
  // The words before the value take 25 bytes and the dots 3, which leaves 272 of the 1,000 v's.
  // The reason that would follow the value is cut off with the rest.
  EXPECT_EQ(event.lines[1], "Row0: desired On, actual " + std::string(300 - 25 - 3, 'v') + "...");
  // Every row is either listed or counted.
  const std::size_t listed = event.lines.size() - 2;
  // The two lines taken off are the counts at the top and this closing line. With 50 lines in the
  // event, 48 rows would be listed and 15 counted as more.
  EXPECT_EQ(event.lines.back(), "... and " + std::to_string(63 - listed) + " more rows");
  // Makes sure that the limit on the whole event was reached, and not just the limit on each line.
  EXPECT_LT(listed, 63u);
}

// A cut at a fixed byte could leave half a character, which is not valid UTF-8. The line expected
// here is 299 bytes, one short of the limit, because the next character does not fit whole.
TEST(EventReport, CutsALongLineBetweenCharacters) {
  std::string two_byte;
  // Forty characters of two bytes bring the line to at least 374 bytes, so it has to be cut. The
  // odd 269 before them matters: with 268 the cut would fall between two characters and prove
  // nothing.
  for (int i = 0; i < 40; ++i) {
    two_byte += "\xc3\xa9";
  }
  const CheckOutcome outcome =
      OutcomeBuilder()
          .Row("Name", ValueType::kStr, "On", std::string(269, 'x') + two_byte, RowState::kOlder)
          .Build();
  // "Name: desired On, actual " is 25 bytes, then 269 x: of the 297 bytes before "...", the
  // last would be the first byte of a two-byte character, which is left out whole.
  EXPECT_EQ(EventOf(outcome).lines.at(1),
            "Name: desired On, actual " + std::string(269, 'x') + "\xc3\xa9...");
}

// The headlines the program's message table gives Event Viewer are those that syslog is
// given, ID for ID: a message changed on one side alone would show one text on Windows and
// another on Linux.
TEST(EventReport, HeadlinesAreThoseOfTheMessageTable) {
  // The path starts with a macro that must be a string literal, as it is joined to the rest at
  // compile time. The source tree has to be present when the test runs.
  std::ifstream file(HALVECOTE_SOURCE_DIR "/src/report/event_messages.mc");
  ASSERT_TRUE(file) << "cannot open event_messages.mc";
  std::map<std::uint32_t, std::string> messages;
  std::string line;
  std::uint32_t id = 0;
  bool in_text = false;
  // Walks the table line by line: an ID line names the message, a language line opens its text and
  // a lone dot closes it. Lines outside a text that match none of these are passed over.
  while (std::getline(file, line)) {
    if (line.starts_with("MessageId=")) {
      // "MessageId=" is 10 characters long. The number must be written out in decimal, as stoul
      // throws when no digits follow.
      id = static_cast<std::uint32_t>(std::stoul(line.substr(10)));
    } else if (line.starts_with("Language=")) {
      in_text = true;
    } else if (line == ".") {
      in_text = false;
    } else if (in_text) {
      // Lines of one text are joined with nothing between them, so the expected strings hold no
      // line feed. A second language for the same ID would be added to the same entry and fail the
      // comparison.
      messages[id] += line;
    }
  }
  // In message table syntax %n breaks the line, %1 is the first inserted string and %0 ends the
  // text without a line break of its own.
  const std::map<std::uint32_t, std::string> expected = {
      {kEventCompliant, std::string(EventHeadline(kEventCompliant)) + "%n%1%0"},
      {kEventNotCompliant, std::string(EventHeadline(kEventNotCompliant)) + "%n%1%0"},
      {kEventNotChecked, std::string(EventHeadline(kEventNotChecked)) + "%n%1%0"},
      {kEventPolicyProblems, std::string(EventHeadline(kEventPolicyProblems)) + "%n%1%0"},
  };
  // Comparing whole maps also catches a message that is in the table but not listed above, so a
  // new event ID needs an entry in both.
  EXPECT_EQ(messages, expected);
  // An ID that belongs to no event gives an empty headline.
  EXPECT_TRUE(EventHeadline(999).empty());
}

}  // namespace
}  // namespace halvecote
