#include "check/report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/text_input.hpp"

namespace halvecote {
namespace {

constexpr char kHeader[] =
    "                  Attribute Name             Desired Value              Actual Value\n";
constexpr char kOlderTitle[] = "------ Non Compliant / Older Version ------\n";
constexpr char kNewerTitle[] = "------ Non Compliant / Newer Version ------\n";

// A check whose rows are loaded, then given results by hand as the evaluation would.
class ReportTest : public ::testing::Test {
 protected:
  void Row(const std::string& name, const std::string& desired, const std::string& actual,
           CheckResult result, int ignore = 0) {
    rows_.push_back({0, ValueType::STR, name, actual, desired, ignore, result});
  }

  std::string Report(int expected_listed) {
    TextOutput messages;
    ComplianceCheck check(messages);
    std::string definitions;
    for (const AttributeRecord& row : rows_) {
      definitions += row.name + " STR " + row.desired + " " + std::to_string(row.ignore) + "\n";
    }
    ByteSource in = ByteSource::FromText(definitions);
    check.LoadDefinitions(in);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      check.records[i].actual = rows_[i].actual;
      check.records[i].result = rows_[i].result;
      if (rows_[i].result != CheckResult::Compliant && rows_[i].ignore == 0) {
        ++check.NonCompliantCount;
      }
    }
    check.ReportNewer = report_newer_;
    TextOutput out;
    EXPECT_EQ(WriteReport(check, out), expected_listed);
    return out.text();
  }

  std::vector<AttributeRecord> rows_;
  bool report_newer_ = false;
};

TEST_F(ReportTest, ListsOlderRowsInRightAlignedColumns) {
  Row("Engine", "1.1.24090.11", "1.1.24080.9", CheckResult::Older);
  Row("Fine", "1", "1", CheckResult::Compliant);
  Row("Limit", "10", "4294967295", CheckResult::Older);
  Row("Skipped", "On", "Off", CheckResult::Older, 1);
  Row("Newer", "1.0", "2.0", CheckResult::Newer);
  Row(std::string(40, 'N'), std::string(30, 'd'), "", CheckResult::Older);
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
  Row("Fine", "1", "1", CheckResult::Compliant);
  Row("Skipped", "On", "Off", CheckResult::Older, 1);
  EXPECT_EQ(Report(0), "");
}

TEST_F(ReportTest, NewerRowsAloneGiveTheHeaderOnly) {
  Row("Newer", "1.0", "2.0", CheckResult::Newer);
  EXPECT_EQ(Report(0), kHeader);
}

TEST_F(ReportTest, NewerSectionFollowsWhenAskedFor) {
  Row("NewA", "1.0", "2.0", CheckResult::Newer);
  Row("Old", "2", "1", CheckResult::Older);
  Row("NewB", "1.0", "1.1", CheckResult::Newer);
  Row("NewIgnored", "1.0", "1.1", CheckResult::Newer, 1);
  report_newer_ = true;
  EXPECT_EQ(Report(1), std::string(kHeader) + kOlderTitle +
                           "                             Old                         2"
                           "                         1\n" +
                           kNewerTitle +
                           "                            NewA                       1.0"
                           "                       2.0\n"
                           "                            NewB                       1.0"
                           "                       1.1\n");
}

TEST(ParseArguments, TakesUpToFivePositionalArguments) {
  const char* none[] = {"halvecote-check"};
  const Arguments defaults = ParseArguments(1, none);
  EXPECT_EQ(defaults.status_path, DefaultStatusPath());
  EXPECT_EQ(defaults.references.EngineVer, "");

  const char* six[] = {"halvecote-check", "", "1", "2", "3", "4", "5"};
  const Arguments all = ParseArguments(7, six);
  EXPECT_EQ(all.status_path, "");
  EXPECT_EQ(all.references.EngineVer, "1");
  EXPECT_EQ(all.references.ProductVer, "2");
  EXPECT_EQ(all.references.SignatureVer, "3");
  EXPECT_EQ(all.references.NISEngineVer, "4");
}

TEST(ExitStatus, IsTheListedCountUnlessTheDefinitionsWereUnreadable) {
  TextOutput messages;
  ComplianceCheck check(messages);
  EXPECT_EQ(ExitStatus(check, 4), 4);
  check.definition_path = "/nonexistent/Vantorel.cfg";
  check.LoadDefinitions();
  EXPECT_EQ(ExitStatus(check, 0), kExitDefinitionsUnreadable);
}

}  // namespace
}  // namespace halvecote
