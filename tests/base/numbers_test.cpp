#include "base/numbers.hpp"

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
    std::size_t length;  // what a whole number as it stands must span
  };
  const Case cases[] = {
      // Plain, signed and padded numbers.
      {"42", 42, 42, 2},
      {"-7", -7, -7, 2},
      {"+7", 7, 7, 2},
      {" \t\r\n\v\f12", 12, 12, 8},
      {"0012", 12, 12, 4},
      // The rest after the digits is ignored.
      {"999abc", 999, 999, 3},
      {"3.5", 3, 3, 1},
      // No digit at all.
      {"", std::nullopt, 0, 0},
      {"abc", std::nullopt, 0, 0},
      {"-", std::nullopt, 0, 0},
      {"- 5", std::nullopt, 0, 0},
      {"x5", std::nullopt, 0, 0},
      // The signed 32-bit bounds, and beyond them.
      {"2147483647", 2147483647, 2147483647, 10},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1, 11},
      {"2147483648", std::nullopt, 2147483647, 10},
      {"-2147483649", std::nullopt, -2147483647 - 1, 11},
      {"4294967296", std::nullopt, 2147483647, 10},
      {std::string(1000, '9'), std::nullopt, 2147483647, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text.substr(0, 20) + "\"");
    EXPECT_EQ(ToInt(c.text), c.to_int);
    EXPECT_EQ(AtoiSaturating(c.text), c.atoi);
    EXPECT_EQ(ReadLeadingNumber(c.text).length, c.length);
  }
}

}  // namespace
}  // namespace halvecote
