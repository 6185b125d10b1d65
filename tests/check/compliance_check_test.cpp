#include "check/compliance_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "input/text_input.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

ComplianceCheck& Define(ComplianceCheck& check, const std::string& definitions) {
  ByteSource in = ByteSource::FromText(definitions);
  check.LoadDefinitions(in);
  return check;
}

TEST(FindAttribute, FindsTheFirstLoadedSlotOfExactlyThatName) {
  TextOutput messages;
  ComplianceCheck check(messages);
  Define(check, "Alpha INT 1 0\nBeta STR x 0\nAlpha INT 2 0\nalpha STR y 0\n");
  EXPECT_EQ(check.FindAttribute("Alpha"), 0);
  EXPECT_EQ(check.FindAttribute("Beta"), 1);
  EXPECT_EQ(check.FindAttribute("alpha"), 3);
  EXPECT_EQ(check.FindAttribute("ALPHA"), -1);
  EXPECT_EQ(check.FindAttribute("Alph"), -1);
  EXPECT_EQ(check.FindAttribute("Alpha "), -1);
  // Unfilled slots have empty names, and are no rows to find.
  EXPECT_EQ(check.FindAttribute(""), -1);
}

TEST(FindAttribute, TellsApartNamesThatDifferOnlyPastTheirFirstWords) {
  TextOutput messages;
  ComplianceCheck check(messages);
  // Lengths around multiples of eight, sharing their leading bytes.
  Define(check,
         "Abcdefg INT 0 0\nAbcdefgh INT 0 0\nAbcdefghi INT 0 0\nAbcdefghAbcdefgh INT 0 0\n"
         "AbcdefghAbcdefgi INT 0 0\nAbcdefghAbcdefghZ INT 0 0\n");
  const struct {
    std::string_view name;
    int position;
  } cases[] = {
      {"Abcdefg", 0},
      {"Abcdefgh", 1},
      {"Abcdefghi", 2},
      {"AbcdefghAbcdefgh", 3},
      {"AbcdefghAbcdefgi", 4},
      {"AbcdefghAbcdefghZ", 5},
      {"AbcdefghAbcdefghY", -1},
      {"AbcdefghAbcdefg", -1},
      {"Abcdefghj", -1},
      // A NUL byte is part of a name, not its end.
      {std::string_view("Abcdefgh\0", 9), -1},
      {std::string_view("Abcdefg\0", 8), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check.FindAttribute(c.name), c.position) << c.name.size() << " bytes: " << c.name;
  }
}

TEST(FindAttribute, FindsEveryOneOfAFullTable) {
  TextOutput messages;
  ComplianceCheck check(messages);
  std::string definitions;
  for (int i = 0; i < MaxAttributes; ++i) {
    definitions += "Name" + std::to_string(i) + " INT 0 0\n";
  }
  Define(check, definitions);
  for (int i = 0; i < MaxAttributes; ++i) {
    EXPECT_EQ(check.FindAttribute("Name" + std::to_string(i)), i);
  }
  EXPECT_EQ(check.FindAttribute("Name63"), -1);
}

TEST(EvaluateAll, DecidesLoadedRowsAndCountsTheNonCompliant) {
  TextOutput messages;
  ComplianceCheck check(messages);
  Define(check,
         "Pass INT 5 0\n"      // 0: 5 <= 5
         "Fail INT 5 0\n"      // 1: 6 > 5
         "Ignored INT 5 1\n"   // 2: would fail, but is ignored
         "Newer VER 1.0 0\n"   // 3: 1.1 > 1.0
         "Unread INT 5 0\n");  // 4: no value: no number to compare
  check.records[0].actual = "5";
  check.records[1].actual = "6";
  check.records[2].actual = "6";
  check.records[3].actual = "1.1";
  check.EvaluateAll();
  EXPECT_EQ(check.records[0].result, CheckResult::Compliant);
  EXPECT_EQ(check.records[1].result, CheckResult::Older);
  EXPECT_EQ(check.records[2].result, CheckResult::Compliant);
  EXPECT_EQ(check.records[3].result, CheckResult::Newer);
  EXPECT_EQ(check.records[4].result, CheckResult::Older);
  for (int i = 5; i < MaxAttributes; ++i) {
    EXPECT_EQ(check.records[i].result, CheckResult::Compliant) << i;
  }
  EXPECT_EQ(check.NonCompliantCount, 3);
}

TEST(EvaluateRecord, FailingDateRowShowsItsThresholdAndNothingElseIsWrittenBack) {
  const testing::ScopedTimeZone utc("UTC");
  TextOutput messages;
  ComplianceCheck check(messages);
  Define(check, "Old D_T -7 0\nFresh D_T -7 0\nNoDays D_T week 0\nUnlimited INT 999 0\n");
  check.records[0].actual = "1/1/2020 1:00:00 AM";
  check.records[1].actual = "1/1/2030 1:00:00 AM";
  check.records[3].actual = "4294967295";
  check.RunCheck(1797152703);  // 2026-12-13 09:05:03 UTC; the files are absent
  EXPECT_EQ(check.records[0].result, CheckResult::Older);
  EXPECT_EQ(check.records[0].desired, "12/ 6/2026 09:05:03 AM");
  EXPECT_EQ(check.records[1].result, CheckResult::Compliant);
  EXPECT_EQ(check.records[1].desired, "-7");
  EXPECT_EQ(check.records[2].result, CheckResult::Older);
  EXPECT_EQ(check.records[2].desired, "week");
  EXPECT_EQ(check.records[3].result, CheckResult::Older);
  EXPECT_EQ(check.records[3].actual, "4294967295");
}

TEST(RunCheck, ReadsTheFilesInOrderAndDecides) {
  testing::ScopedTempDir dir;
  TextOutput messages;
  ComplianceCheck check(messages);
  check.reference_path = dir.Write("refs.cfg",
                                   "\xEF\xBB\xBF"
                                   "EngineVersion 2.0\nOops 1\n");
  check.definition_path = dir.Write("defs.cfg", "Engine VER EngineVer 0\nMode Str On 0\n");
  check.StatusPath = dir.Write("status.txt", "Engine    : 1.9\nMode      : On\nNope      : 1\n");
  check.RunCheck();
  EXPECT_EQ(messages.text(),
            "Invalid Attribute Name: Oops\nUnsupported Type\nUnknown Record: Nope\n");
  EXPECT_EQ(check.records[0].desired, "2.0");
  EXPECT_EQ(check.records[0].result, CheckResult::Older);
  // The row of unsupported type is an INT row, and "On" is no number.
  EXPECT_EQ(check.records[1].type, ValueType::INT);
  EXPECT_EQ(check.records[1].result, CheckResult::Older);
  EXPECT_EQ(check.NonCompliantCount, 2);
  EXPECT_FALSE(check.definitions_unreadable());
}

}  // namespace
}  // namespace halvecote
