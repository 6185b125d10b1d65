/*
 * One parser turns sign and digits into a clamped value with flags; ToInt rejects what the flags
 * mark, while AtoiSaturating takes the value as it is.
 */
#include "base/numbers.hpp"

#include <charconv>
#include <limits>
#include <utility>

namespace halvecote {

LeadingNumber ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // from_chars takes no sign of its own, so it reads the magnitude alone.
  std::uint64_t magnitude = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  // On overflow `magnitude` stays 0 while `end` still passes all the digits, so only `error` tells
  // this from a real zero.
  const auto [end, error] = std::from_chars(first, last, magnitude);
  LeadingNumber number;
  number.has_digits = end != first;
  if (!number.has_digits) {
    return number;
  }
  // Counted from the start of the text, so whitespace and sign are included: " -42x" gives 4.
  number.length = static_cast<std::size_t>(end - text.data());
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // A magnitude beyond 64 bits is beyond 32 bits too; keep it above every bound.
  const std::int64_t bounded = error == std::errc::result_out_of_range || magnitude > 1ULL << 32
                                   ? kMax + 2
                                   : static_cast<std::int64_t>(magnitude);
  // kMax + 2 stays out of range when negated too: "-99999999999" becomes -2147483649 here and is
  // clamped to -2147483648, while "-2147483648" itself is in range.
  const std::int64_t value = negative ? -bounded : bounded;
  number.in_range = std::in_range<std::int32_t>(value);
  number.value = static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
  return number;
}

std::optional<std::int32_t> ToInt(std::string_view text) {
  const LeadingNumber number = ReadLeadingNumber(text);
  if (!number.has_digits || !number.in_range) {
    return std::nullopt;
  }
  return number.value;
}

std::int32_t AtoiSaturating(std::string_view text) { return ReadLeadingNumber(text).value; }

}  // namespace halvecote
