// What the fuzz targets share: a property check that stops the run, and small models of the
// documented behaviour written without the code under test, so a target can compare the two.
// The models lean on the C library (strtoll, strtok_r, strftime) wherever the README defines
// a behaviour by it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Stops the run with the failed property, which libFuzzer then saves as a crash.
#define HALVECOTE_REQUIRE(condition)                           \
  do {                                                         \
    if (!(condition)) {                                        \
      ::halvecote::fuzz::Fail(#condition, __FILE__, __LINE__); \
    }                                                          \
  } while (false)

namespace halvecote::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Central European time for the date targets: an hour east of UTC, with daylight saving, and
// no zone files needed.
inline void FixTimeZone() {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Cuts `text` at every `separator`; there is always at least one piece.
inline std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) {
      return pieces;
    }
    text.remove_prefix(at + separator.size());
  }
}

// The whitespace-separated tokens of a definition or reference version file: a leading byte
// order mark goes, then space, \t, \n, \v, \f and \r separate.
inline std::vector<std::string> Tokens(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) {
    text.remove_prefix(kBom.size());
  }
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(kSpace, at)) != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kSpace, at);
    tokens.emplace_back(text.substr(at, end - at));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return tokens;
}

// The leading number of a text as strtoll reads it, clamped to the signed 32-bit range, and
// whether it had digits and fit. A NUL byte ends the text, as it ends every number anyway.
struct Number {
  bool has_digits = false;
  bool fits = false;
  std::int32_t value = 0;
};

inline Number ReadNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long raw = std::strtoll(begin, &end, 10);
  const bool overflow = errno == ERANGE;
  constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  Number number;
  number.has_digits = end != begin;
  number.fits = number.has_digits && !overflow && raw >= kMin && raw <= kMax;
  number.value = static_cast<std::int32_t>(raw < kMin ? kMin : raw > kMax ? kMax : raw);
  return number;
}

// The INT and D_T conversion: a leading integer that fits, or nothing.
inline std::optional<std::int32_t> IntOf(const std::string& text) {
  const Number number = ReadNumber(text);
  if (!number.fits) {
    return std::nullopt;
  }
  return number.value;
}

// The moment the date targets check at, and the last one that has a local time everywhere.
inline constexpr std::int64_t kNow = 1796000000;  // 29 November 2026, 09:33:20 UTC
inline constexpr std::int64_t kLatest = 32535215999;

// What a D_T row's day count makes of `now`: the moment the status time must reach and how the
// report shows it, formatted by strftime. Nothing when the count does not convert or the
// moment lies outside 1970 .. 3000.
struct Threshold {
  std::int64_t moment = 0;
  std::string text;
};

inline std::optional<Threshold> ThresholdOf(const std::string& days, std::int64_t now) {
  const std::optional<std::int32_t> count = IntOf(days);
  if (!count) {
    return std::nullopt;
  }
  const std::int64_t moment = now + std::int64_t{*count} * 86400;
  if (moment < 0 || moment > kLatest) {
    return std::nullopt;
  }
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%e/%Y %I:%M:%S %p", &local);
  return Threshold{moment, text};
}

// A report line, built from its three texts: right-aligned in 32, 25 and 25 columns.
inline std::string ReportLine(const std::string& name, const std::string& desired,
                              const std::string& actual) {
  auto column = [](const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
  };
  return column(name, 32) + " " + column(desired, 25) + " " + column(actual, 25) + "\n";
}

}  // namespace halvecote::fuzz
