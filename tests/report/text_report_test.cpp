#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::kHeader;
using test::kNewerTitle;
using test::kOlderTitle;

// An outcome whose rows are given by hand, as a check would have decided them; the report
// only renders it.
class ReportTest : public ::testing::Test {
 protected:
  void Row(const std::string& name, const std::string& shown_desired, const std::string& actual,
           RowState state) {
    RowOutcome row;
    row.name = name;
    // The report shows a row's shown desired value, which only a date row's threshold sets
    // apart from the desired text.
    row.desired = "desired as defined";
    DateMoments moments;
    moments.shown_threshold = shown_desired;
    row.moments = std::make_shared<const DateMoments>(std::move(moments));
    row.actual = actual;
    row.state = state;
    outcome_.AddRow(std::move(row));
  }

  std::string Report() {
    test::StringOutput out;
    WriteReport(outcome_, report_newer_, out);
    return out.text();
  }

  CheckOutcome outcome_;
  bool report_newer_ = false;
};

TEST_F(ReportTest, ListsOlderRowsInRightAlignedColumns) {
  Row("Engine", "1.1.24090.11", "1.1.24080.9", RowState::kOlder);
  Row("Fine", "1", "1", RowState::kCompliant);
  Row("Limit", "10", "4294967295", RowState::kOlder);
  Row("Skipped", "On", "Off", RowState::kIgnored);
  Row("Newer", "1.0", "2.0", RowState::kNewer);
  Row(std::string(40, 'N'), std::string(30, 'd'), "", RowState::kOlder);
  const std::string report = Report();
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
  Row("Fine", "1", "1", RowState::kCompliant);
  Row("Skipped", "On", "Off", RowState::kIgnored);
  EXPECT_EQ(Report(), "");
}

TEST_F(ReportTest, NewerRowsAloneGiveTheHeaderOnly) {
  Row("Newer", "1.0", "2.0", RowState::kNewer);
  EXPECT_EQ(Report(), kHeader);
}

TEST_F(ReportTest, NewerSectionFollowsWhenAskedFor) {
  Row("NewA", "1.0", "2.0", RowState::kNewer);
  Row("Old", "2", "1", RowState::kOlder);
  Row("NewB", "1.0", "1.1", RowState::kNewer);
  Row("NewIgnored", "1.0", "1.1", RowState::kIgnored);
  report_newer_ = true;
  EXPECT_EQ(Report(), std::string(kHeader) + kOlderTitle +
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
