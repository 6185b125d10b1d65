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

}  // namespace
}  // namespace halvecote
