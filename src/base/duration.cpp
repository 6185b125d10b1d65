/*
 * Reads and writes durations through one table of units; a text may come back in a larger unit, as
 * 48h becomes 172800 seconds and then 2d.
 */
#include "base/duration.hpp"

#include <charconv>
#include <system_error>

namespace halvecote {

namespace {

struct Unit {
  char name;
  std::int64_t seconds;
};
// Largest first, as a duration is written in the largest unit that divides it.
constexpr Unit kUnits[] = {
    {'d', kSecondsPerDay},
    {'h', kSecondsPerHour},
    {'m', kSecondsPerMinute},
};

}  // namespace

std::optional<std::int64_t> ParseDuration(std::string_view text) {
  if (text.size() < 2) {
    return std::nullopt;
  }
  const char unit = text.back();
  const std::string_view digits = text.substr(0, text.size() - 1);
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // from_chars accepts a minus sign, which the count test refuses, and stops at the point of 1.5h,
  // which the end test refuses.
  if (error != std::errc{} || end != digits.data() + digits.size() || count <= 0) {
    return std::nullopt;
  }
  for (const Unit& known : kUnits) {
    // Dividing the limit, not multiplying the count, keeps the product from overflowing.
    if (unit == known.name && count <= kLongestDuration / known.seconds) {
      return count * known.seconds;
    }
  }
  return std::nullopt;
}

std::string DurationText(std::int64_t seconds) {
  for (const Unit& unit : kUnits) {
    if (seconds % unit.seconds == 0) {
      return std::to_string(seconds / unit.seconds) + unit.name;
    }
  }
  // Only seconds that are no whole number of minutes get here: 90 gives 1m.
  const Unit& smallest = kUnits[std::size(kUnits) - 1];
  return std::to_string(seconds / smallest.seconds) + smallest.name;
}

}  // namespace halvecote
