#include "rules/value_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace halvecote {
namespace {

TEST(NumberConversion, ReadsLeadingDigitsAndRejectsWhatIsNoNumber) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> to_int;
    std::int32_t atoi;
  };
  const Case cases[] = {
      // Plain, signed and padded numbers.
      {"42", 42, 42},
      {"-7", -7, -7},
      {"+7", 7, 7},
      {" \t\r\n\v\f12", 12, 12},
      {"0012", 12, 12},
      // The rest after the digits is ignored.
      {"999abc", 999, 999},
      {"3.5", 3, 3},
      // No digit at all.
      {"", std::nullopt, 0},
      {"abc", std::nullopt, 0},
      {"-", std::nullopt, 0},
      {"- 5", std::nullopt, 0},
      {"x5", std::nullopt, 0},
      // The signed 32-bit bounds, and beyond them.
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},
      {"2147483648", std::nullopt, 2147483647},
      {"-2147483649", std::nullopt, -2147483647 - 1},
      {"4294967296", std::nullopt, 2147483647},
      {std::string(1000, '9'), std::nullopt, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text.substr(0, 20) + "\"");
    EXPECT_EQ(ToInt(c.text), c.to_int);
    EXPECT_EQ(AtoiSaturating(c.text), c.atoi);
  }
}

// One row of a rule's table: the two texts of an item and the rule's verdict on them.
struct RuleCase {
  std::string desired;
  std::string actual;
  CheckResult expected;
};

TEST(CompareInteger, DesiredIsAMaximum) {
  const RuleCase cases[] = {
      {"5", "5", CheckResult::Compliant},
      {"5", "6", CheckResult::Older},
      {"5", "-6", CheckResult::Compliant},
      {"10 days", "3", CheckResult::Compliant},
      // The unsigned -1 that stands for "no limit" counts as 1000.
      {"999", "4294967295", CheckResult::Older},
      {"1000", "4294967295", CheckResult::Compliant},
      {"1000", " 4294967295", CheckResult::Older},  // not the exact text: out of range
      // A conversion that fails on either side is no pass.
      {"5", "", CheckResult::Older},
      {"5", "n/a", CheckResult::Older},
      {"", "0", CheckResult::Older},
      {"2147483648", "0", CheckResult::Older},
      {"2147483647", "4294967296", CheckResult::Older},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\", actual \"" + c.actual + "\"");
    ComparisonItem item{ValueType::INT, c.desired, c.actual, {}};
    EXPECT_EQ(CompareInteger(item), c.expected);
  }
}

TEST(CompareInteger, ReplacesOnlyTheItemsCopyOfTheUnsignedMinusOne) {
  ComparisonItem item{ValueType::INT, "1000", "4294967295", {}};
  CompareInteger(item);
  EXPECT_EQ(item.actual, "1000");
  EXPECT_EQ(item.desired, "1000");
}

TEST(CompareText, IsExactToTheByte) {
  const RuleCase cases[] = {
      {"On", "On", CheckResult::Compliant},
      {"", "", CheckResult::Compliant},
      {"On", "on", CheckResult::Older},
      {"On", "On ", CheckResult::Older},
      {"On", " On", CheckResult::Older},
      {"On", "", CheckResult::Older},
      {std::string("O\0n", 3), "O", CheckResult::Older},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE("desired \"" + c.desired + "\", actual \"" + c.actual + "\"");
    EXPECT_EQ(CompareText({ValueType::STR, c.desired, c.actual, {}}), c.expected);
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
      // The worked examples.
      {"1.2.30.4", "1.2.30.4", CheckResult::Compliant},
      {"1.2.29.9", "1.2.30.1", CheckResult::Older},
      {"1.10.0", "1.9.5", CheckResult::Newer},
      {"2.0.0", "2", CheckResult::Compliant},
      {"", "1.2.30.4", CheckResult::Older},
      // Missing numbers on either side count as 0.
      {"2", "2.0.0.1", CheckResult::Older},
      {"2.0.0.1", "2", CheckResult::Newer},
      {"", "", CheckResult::Compliant},
      {"", "0.0", CheckResult::Compliant},
      // Empty pieces are skipped, so they shift the numbers after them.
      {"1..2", "1.2", CheckResult::Compliant},
      {".1.2.", "1.2", CheckResult::Compliant},
      // A piece counts by its leading digits, or as 0 without one.
      {"1.2rc3", "1.2", CheckResult::Compliant},
      {"1.2b.7", "1.2.7", CheckResult::Compliant},
      {"1.x", "1.1", CheckResult::Older},
      {"1.-1", "1.0", CheckResult::Older},
      // Pieces beyond the signed 32-bit range count as its nearest bound.
      {"1.99999999999", "1.2147483647", CheckResult::Compliant},
      {"1.99999999999", "1.2147483646", CheckResult::Newer},
      // Any length, any number of parts.
      {long_version, long_version + ".0", CheckResult::Compliant},
      {long_version + ".1", long_version, CheckResult::Newer},
      {long_version, long_version + ".1", CheckResult::Older},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("actual \"" + c.actual + "\", desired \"" + c.desired + "\"");
    EXPECT_EQ(CompareVersion({ValueType::VER, c.desired, c.actual, {}}), c.expected);
    // The rule is antisymmetric: swapping the sides swaps Older and Newer.
    const CheckResult swapped = CompareVersion({ValueType::VER, c.actual, c.desired, {}});
    const CheckResult mirrored = c.expected == CheckResult::Older   ? CheckResult::Newer
                                 : c.expected == CheckResult::Newer ? CheckResult::Older
                                                                    : CheckResult::Compliant;
    EXPECT_EQ(swapped, mirrored);
  }
}

}  // namespace
}  // namespace halvecote
