// The value rules decide one row from its desired and actual texts: an integer maximum
// (INT), an exact text (STR) and a dotted version (VER). The number conversions here are
// shared by every reader and rule, so "a number" means the same thing everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "check/compliance_check.hpp"

namespace halvecote {

// The leading decimal number of a text, the way the C conversions read it: leading
// whitespace (space, \t, \n, \v, \f, \r) is skipped, one '+' or '-' is taken, digits are
// read up to the first non-digit and the rest is ignored.
struct LeadingNumber {
  bool has_digits = false;  // false: no digit followed the optional sign
  bool in_range = true;     // false: the number lies outside the signed 32-bit range
  std::int32_t value = 0;   // the number, clamped to the signed 32-bit bounds; 0 without digits
};
LeadingNumber ReadLeadingNumber(std::string_view text);

// The integer conversion of the INT and D_T rules: nothing when the text holds no leading
// digit or its number does not fit a signed 32-bit integer.
std::optional<std::int32_t> ToInt(std::string_view text);

// The lenient conversion used for flags, version parts and timestamp pieces: 0 without a
// digit, the nearest signed 32-bit bound when out of range. Never fails.
std::int32_t AtoiSaturating(std::string_view text);

// INT: the desired text is a maximum. The status value "4294967295" (an unsigned -1 that
// the product writes for "no limit") counts as 1000; only the item's copy is replaced.
// A text that ToInt rejects, on either side, makes the row Older: a check that could not be
// made is never a pass.
CheckResult CompareInteger(ComparisonItem& item);

// STR: Compliant only when both texts have the same bytes.
CheckResult CompareText(const ComparisonItem& item);

// VER: dotted lists of numbers compared part by part, of any length and any number of
// parts; missing parts count as 0, empty parts (two dots in a row, a dot at either end) are
// skipped. Older or Newer says which way the actual version differs from the desired one.
CheckResult CompareVersion(const ComparisonItem& item);

}  // namespace halvecote
