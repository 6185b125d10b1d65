// Lengths of time: the units the program counts in, and a duration as the command line takes
// it and the reports give it back ("90m", "26h", "7d"). Reading and writing share one table of
// units, so that what --max-age accepts is what a report says of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvecote {

inline constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
inline constexpr std::int64_t kSecondsPerMinute = 60;
inline constexpr std::int64_t kSecondsPerHour = 3600;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// The longest duration read: beyond a hundred thousand years a duration says nothing a
// smaller one would not.
inline constexpr std::int64_t kLongestDuration = std::int64_t{100000} * 366 * kSecondsPerDay;

// A positive whole number and a unit, m, h or d ("90m", "26h", "7d"), in seconds; nothing for
// any other text (no sign, no space, no fraction, no other unit) or for more than
// kLongestDuration.
std::optional<std::int64_t> ParseDuration(std::string_view text);

// The text ParseDuration reads back as `seconds`, in the largest unit that divides it ("26h",
// "2d", "90m"); seconds short of a whole minute are left off.
std::string DurationText(std::int64_t seconds);

}  // namespace halvecote
