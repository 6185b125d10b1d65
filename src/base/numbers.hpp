// Number reading shared by every reader and rule, so "a number" means the same thing in a flag,
// a desired value, a version part and a timestamp piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvecote {

// The leading decimal number of a text, the way the C conversions read it: leading whitespace
// (space, \t, \n, \v, \f, \r) is skipped, one '+' or '-' is taken, digits are read up to the
// first non-digit and the rest is ignored.
struct LeadingNumber {
  bool has_digits = false;  // false: no digit followed the optional sign
  bool in_range = true;     // false: the number lies outside the signed 32-bit range
  std::int32_t value = 0;   // the number, clamped to the signed 32-bit bounds; 0 without digits
  std::size_t length = 0;   // the characters read up to the last digit; 0 without digits
};
LeadingNumber ReadLeadingNumber(std::string_view text);

// The integer conversion of the INT and D_T rules: nothing when the text holds no leading
// digit or its number does not fit a signed 32-bit integer.
std::optional<std::int32_t> ToInt(std::string_view text);

// The lenient conversion used for flags, version parts and timestamp pieces: 0 without a
// digit, the nearest signed 32-bit bound when out of range. Never fails.
std::int32_t AtoiSaturating(std::string_view text);

// What the C library's isspace() accepts in the "C" locale.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace halvecote
