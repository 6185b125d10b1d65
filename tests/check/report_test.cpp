/*
 * Compares the exact text and the returned count of the report written for a table built in
 * memory, with no input file read. Each test queues rows together with the verdict it expects,
 * then calls Report, which loads them into a check, evaluates them, compares the verdicts and
 * returns the written text. Since Report reads the queue and the newer-rows switch, both must be
 * set before it is called.
 */
#include "check/report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.hpp"

namespace halvecote {
namespace {

using test::kHeader;
using test::kNewerTitle;
using test::kOlderTitle;

// A check whose rows are given their texts and verdicts by hand, then evaluated as the run
// would: the verdicts are compared against what the report lists.
class ReportTest : public ::testing::Test {
 protected:
  void Row(const std::string& name, const std::string& desired, const std::string& actual,
           CheckResult result, bool ignore = false) {
    rows_.push_back({ValueType::kStr, name, desired, actual, ignore, {result, std::nullopt}});
  }

  // `expected_listed` counts older rows only: newer rows do not add to it, even when their section
  // is printed.
  std::string Report(int expected_listed) {
    TextOutput messages;
    ComplianceCheck check({}, {}, TimeZone::Fixed(0), messages);
    // A STR row passes when both texts agree, so these texts give each row its result.
    for (AttributeRecord row : rows_) {
      // Differing texts make a STR row older, so a newer result needs a version comparison, as
      // with 2.0 against 1.0. The loop changes a copy; `rows_` keeps its type.
      if (row.verdict.result == CheckResult::kNewer) {
        row.type = ValueType::kVer;
      }
      check.table().Add(row);
    }
    check.EvaluateAll(0);
    for (int i = 0; i < check.table().size(); ++i) {
      // Rows were added in order, so the index matches in both lists. An ignored row must come out
      // compliant whatever verdict it was given.
      const CheckResult expected =
          rows_[i].ignore ? CheckResult::kCompliant : rows_[i].verdict.result;
      EXPECT_EQ(check.table()[i].verdict.result, expected) << rows_[i].name;
    }
    TextOutput out;
    EXPECT_EQ(WriteReport(check, report_newer_, out), expected_listed);
    return out.text();
  }

  std::vector<AttributeRecord> rows_;
  bool report_newer_ = false;
};

TEST_F(ReportTest, ListsOlderRowsInRightAlignedColumns) {
  Row("Engine", "1.1.24090.11", "1.1.24080.9", CheckResult::kOlder);
  Row("Fine", "1", "1", CheckResult::kCompliant);
  Row("Limit", "10", "4294967295", CheckResult::kOlder);
  Row("Skipped", "On", "Off", CheckResult::kOlder, true);
  Row("Newer", "1.0", "2.0", CheckResult::kNewer);
  // The name overruns its 32 columns and the desired text its 25; the empty actual value is still
  // padded to 25, so the line is 40 + 1 + 30 + 1 + 25 = 97 characters long.
  Row(std::string(40, 'N'), std::string(30, 'd'), "", CheckResult::kOlder);
  const std::string report = Report(3);
  EXPECT_EQ(report, std::string(kHeader) + kOlderTitle +
                        // Columns end at 32, 58 and 84.
                        "                          Engine              1.1.24090.11"
                        "               1.1.24080.9\n"
                        "                           Limit                        10"
                        "                4294967295\n"
                        // Longer texts are printed whole and push the line wider.
                        + std::string(40, 'N') + " " + std::string(30, 'd') + " " +
                        std::string(25, ' ') + "\n");
}

TEST_F(ReportTest, PrintsNothingWhenEverythingPassed) {
  Row("Fine", "1", "1", CheckResult::kCompliant);
  Row("Skipped", "On", "Off", CheckResult::kOlder, true);
  EXPECT_EQ(Report(0), "");
}

TEST_F(ReportTest, NewerRowsAloneGiveTheHeaderOnly) {
  Row("Newer", "1.0", "2.0", CheckResult::kNewer);
  // A newer row is enough to bring out the header, although nothing is listed and the count stays
  // 0.
  EXPECT_EQ(Report(0), kHeader);
}

TEST_F(ReportTest, NewerSectionFollowsWhenAskedFor) {
  Row("NewA", "1.0", "2.0", CheckResult::kNewer);
  Row("Old", "2", "1", CheckResult::kOlder);
  Row("NewB", "1.0", "1.1", CheckResult::kNewer);
  // Ignored, so it evaluates as compliant and stays out of the newer section.
  Row("NewIgnored", "1.0", "1.1", CheckResult::kNewer, true);
  report_newer_ = true;
  // The older section comes first although NewA was added before Old; within the newer section the
  // rows keep table order.
  EXPECT_EQ(Report(1), std::string(kHeader) + kOlderTitle +
                           "                             Old                         2"
                           "                         1\n" +
                           kNewerTitle +
                           "                            NewA                       1.0"
                           "                       2.0\n"
                           "                            NewB                       1.0"
                           "                       1.1\n");
}

}  // namespace
}  // namespace halvecote
