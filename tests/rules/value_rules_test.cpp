#include "rules/value_rules.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace halvecote
