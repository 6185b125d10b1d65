#include "rules/value_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace halvecote {
namespace {

// One row of a rule's table: the two texts of an item and the rule's verdict on them.
struct RuleCase {
  std::string desired;
  std::string actual;
  CheckResult expected;
};

TEST(CompareInteger, DesiredIsAMaximum) {
  const RuleCase cases[] = {
      {"5", "5", CheckResult::kCompliant},
      {"5", "6", CheckResult::kOlder},
      {"5", "-6", CheckResult::kCompliant},
      {"10 days", "3", CheckResult::kCompliant},
      // The unsigned -1 that stands for "no limit" counts as 1000.
      {"999", "4294967295", CheckResult::kOlder},
      {"1000", "4294967295", CheckResult::kCompliant},
      {"1000", " 4294967295", CheckResult::kOlder},  // not the exact text: out of range
      // A conversion that fails on either side is no pass.
      {"5", "", CheckResult::kOlder},
      {"5", "n/a", CheckResult::kOlder},
      {"", "0", CheckResult::kOlder},
      {"2147483648", "0", CheckResult::kOlder},
      {"2147483647", "4294967296", CheckResult::kOlder},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\", actual \"" + c.actual + "\"");
    EXPECT_EQ(CompareInteger(c.desired, c.actual).result, c.expected);
  }
}

TEST(CompareText, IsExactToTheByte) {
  const RuleCase cases[] = {
      {"On", "On", CheckResult::kCompliant},
      {"", "", CheckResult::kCompliant},
      {"On", "on", CheckResult::kOlder},
      {"On", "On ", CheckResult::kOlder},
      {"On", " On", CheckResult::kOlder},
      {"On", "", CheckResult::kOlder},
      {std::string("O\0n", 3), "O", CheckResult::kOlder},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\", actual \"" + c.actual + "\"");
    EXPECT_EQ(CompareText(c.desired, c.actual).result, c.expected);
  }
}

TEST(CompareVersion, ComparesNumberByNumber) {
  struct Case {
    std::string actual;
    std::string desired;
    CheckResult expected;
  };
  const std::string long_version = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21";
  const Case cases[] = {
      {"1.2.30.4", "1.2.30.4", CheckResult::kCompliant},
      {"1.2.29.9", "1.2.30.1", CheckResult::kOlder},
      {"1.10.0", "1.9.5", CheckResult::kNewer},
      {"2.0.0", "2", CheckResult::kCompliant},
      {"", "1.2.30.4", CheckResult::kOlder},
      // Missing numbers on either side count as 0.
      {"2", "2.0.0.1", CheckResult::kOlder},
      {"2.0.0.1", "2", CheckResult::kNewer},
      {"", "", CheckResult::kCompliant},
      {"", "0.0", CheckResult::kCompliant},
      // Empty pieces are skipped, so they shift the numbers after them.
      {"1..2", "1.2", CheckResult::kCompliant},
      {".1.2.", "1.2", CheckResult::kCompliant},
      // A piece counts by its leading digits, or as 0 without one.
      {"1.2rc3", "1.2", CheckResult::kCompliant},
      {"1.2b.7", "1.2.7", CheckResult::kCompliant},
      {"1.x", "1.1", CheckResult::kOlder},
      {"1.-1", "1.0", CheckResult::kOlder},
      // Pieces beyond the signed 32-bit range count as its nearest bound.
      {"1.99999999999", "1.2147483647", CheckResult::kCompliant},
      {"1.99999999999", "1.2147483646", CheckResult::kNewer},
      // Any length, any number of parts.
      {long_version, long_version + ".0", CheckResult::kCompliant},
      {long_version + ".1", long_version, CheckResult::kNewer},
      {long_version, long_version + ".1", CheckResult::kOlder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("actual \"" + c.actual + "\", desired \"" + c.desired + "\"");
    EXPECT_EQ(CompareVersion(c.desired, c.actual).result, c.expected);
    // The rule is antisymmetric: swapping the sides swaps Older and Newer.
    const CheckResult swapped = CompareVersion(c.actual, c.desired).result;
    const CheckResult mirrored = c.expected == CheckResult::kOlder   ? CheckResult::kNewer
                                 : c.expected == CheckResult::kNewer ? CheckResult::kOlder
                                                                     : CheckResult::kCompliant;
    EXPECT_EQ(swapped, mirrored);
  }
}

// A desired text reads as written or is named with what the rule makes of it; the rule's own
// verdict on the reading shows the policy's problems and the rule agree.
TEST(IntegerDesiredProblem, NamesTheNumberTheRuleReadsInstead) {
  const std::string kFails = ": the rule reads no number in it, so every check of the row fails";
  struct Case {
    std::string desired;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"10", std::nullopt},
      {"-7", std::nullopt},
      {"+7", std::nullopt},
      {"007", std::nullopt},
      {"2147483647", std::nullopt},
      {"-2147483648", std::nullopt},
      {"ten", "'ten' is no whole number" + kFails},
      {"-", "'-' is no whole number" + kFails},
      {"x5", "'x5' is no whole number" + kFails},
      {"2147483648", "'2147483648' lies outside -2147483648 to 2147483647" + kFails},
      {"-99999999999", "'-99999999999' lies outside -2147483648 to 2147483647" + kFails},
      {"-7days", "'-7days' is no whole number as it stands: the rule reads it as -7"},
      {"3.5", "'3.5' is no whole number as it stands: the rule reads it as 3"},
      {"10,000", "'10,000' is no whole number as it stands: the rule reads it as 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\"");
    EXPECT_EQ(IntegerDesiredProblem(c.desired), c.problem);
    // A text whose reading fails every check is exactly one the rule cannot compare.
    const bool fails = c.problem && c.problem->ends_with("every check of the row fails");
    EXPECT_EQ(CompareInteger(c.desired, "0").reason == Reason::kNotANumber, fails);
  }
}

TEST(VersionDesiredProblem, NamesTheVersionTheRuleComparesInstead) {
  struct Case {
    std::string desired;
    std::optional<std::string> as_read;  // nothing: the text reads as written
  };
  const Case cases[] = {
      {"1", std::nullopt},
      {"1.421.512.0", std::nullopt},
      {"01.2", std::nullopt},
      {"2147483647.0", std::nullopt},
      {"1..2", "1.2"},
      {".1.2", "1.2"},
      {"1.2.", "1.2"},
      {"1.2b", "1.2"},
      {"v1.2", "0.2"},
      {"+1.2", "1.2"},
      {"-1.2", "-1.2"},
      {"1. 2", "1.2"},
      {"2147483648.1", "2147483647.1"},
      {"EngineVer", "0"},
      {".", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\"");
    const std::optional<std::string> problem = VersionDesiredProblem(c.desired);
    if (!c.as_read) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    EXPECT_EQ(problem, "'" + c.desired +
                           "' is no dotted version of digits: the rule compares it as " +
                           *c.as_read);
    EXPECT_EQ(VersionAsRead(c.desired), *c.as_read);
    // The version named is the one the rule compares with: equal to it, and 1 above it.
    EXPECT_EQ(CompareVersion(c.desired, *c.as_read).result, CheckResult::kCompliant);
    EXPECT_EQ(CompareVersion(c.desired, *c.as_read + ".1").result, CheckResult::kNewer);
  }
}

}  // namespace
}  // namespace halvecote
