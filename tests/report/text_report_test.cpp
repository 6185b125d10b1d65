#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_io.hpp"
#include "report/outcome_builder.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::kHeader;
using test::kNewerTitle;
using test::kOlderTitle;
using test::OutcomeBuilder;
using test::Row;

TEST(TextReport, ListsTheRowsItWasAskedFor) {
  const CheckOutcome mixed =
      OutcomeBuilder()
          .Row("Engine", ValueType::kVer, "1.1.24090.11", "1.1.24080.9", RowState::kOlder,
               Reason::kLowerVersion)
          .Row("Fine", ValueType::kInt, "1", "1", RowState::kCompliant)
          .Row("NewA", ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion)
          .Row("Limit", ValueType::kInt, "10", "4294967295", RowState::kOlder,
               Reason::kAboveMaximum)
          .Row("Skipped", ValueType::kStr, "On", "Off", RowState::kIgnored, Reason::kIgnoreFlag)
          .Row("NewB", ValueType::kVer, "1.0", "1.1", RowState::kNewer, Reason::kHigherVersion)
          .Row("Gone", ValueType::kStr, "On", std::nullopt, RowState::kOlder, Reason::kNoStatusLine)
          .Build();
  const std::string older_rows =
      // Columns end at 32, 58 and 84.
      "                          Engine              1.1.24090.11               1.1.24080.9\n"
      "                           Limit                        10                4294967295\n"
      // A row that no status line named shows an empty value.
      "                            Gone                        On                          \n";
  const CheckOutcome newer_only =
      OutcomeBuilder()
          .Row("Fine", ValueType::kStr, "On", "On", RowState::kCompliant)
          .Row("NewA", ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion)
          .Build();
  struct Case {
    const char* label;
    CheckOutcome outcome;
    bool report_newer;
    std::string report;
  };
  const Case cases[] = {
      {"older rows in table order, in right-aligned columns", mixed, false,
       kHeader + std::string(kOlderTitle) + older_rows},
      {"the newer rows after them when asked for", mixed, true,
       kHeader + std::string(kOlderTitle) + older_rows + kNewerTitle + Row("NewA", "1.0", "2.0") +
           Row("NewB", "1.0", "1.1")},
      {"every row compliant or ignored: nothing",
       OutcomeBuilder()
           .Row("Fine", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Row("Skipped", ValueType::kStr, "On", "Off", RowState::kIgnored, Reason::kIgnoreFlag)
           .Build(),
       true, ""},
      {"newer rows alone: the header only", newer_only, false, kHeader},
      {"newer rows alone, asked for: no older title", newer_only, true,
       kHeader + std::string(kNewerTitle) + Row("NewA", "1.0", "2.0")},
      {"a check that was not made: nothing",
       OutcomeBuilder().File(InputKind::kStatus, FileState::kUnreadable).Build(), true, ""},
      // Texts longer than their column are printed whole and push the line wider.
      {"long texts",
       OutcomeBuilder()
           .Row(std::string(40, 'N'), ValueType::kStr, std::string(30, 'd'), "", RowState::kOlder,
                Reason::kDiffers)
           .Build(),
       false,
       kHeader + std::string(kOlderTitle) + std::string(40, 'N') + " " + std::string(30, 'd') +
           " " + std::string(25, ' ') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(
        test::Written([&](TextOutput& out) { WriteTextReport(c.outcome, c.report_newer, out); }),
        c.report);
  }
}

// A failing date row shows, as its desired value, the moment its status time had to reach;
// one that has no such moment shows its days as defined.
TEST(TextReport, ShowsAFailingDateRowsThreshold) {
  const CheckOutcome outcome = OutcomeBuilder()
                                   .Row("LastScan", ValueType::kDt, "-7", "1/1/2020 1:00:00 AM",
                                        RowState::kOlder, Reason::kBeforeThreshold)
                                   .Threshold(1796547903, "2026-12-06T09:05:03+00:00")
                                   .Reading(1577840400, "2020-01-01T01:00:00+00:00")
                                   .ShownThreshold("12/ 6/2026 09:05:03 AM")
                                   .Row("NoDays", ValueType::kDt, "week", "1/1/2030 1:00:00 AM",
                                        RowState::kOlder, Reason::kNoThreshold)
                                   .Reading(1893459600, "2030-01-01T01:00:00+00:00")
                                   .Build();
  EXPECT_EQ(test::Written([&](TextOutput& out) { WriteTextReport(outcome, false, out); }),
            kHeader + std::string(kOlderTitle) +
                Row("LastScan", "12/ 6/2026 09:05:03 AM", "1/1/2020 1:00:00 AM") +
                Row("NoDays", "week", "1/1/2030 1:00:00 AM"));
}

}  // namespace
}  // namespace halvecote
