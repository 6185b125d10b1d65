// What the fuzz targets share: a property check that stops the run, and small models of the
// documented behaviour written without the code under test, so a target can compare the two.
// The models lean on the C library (strtoll, strtok_r, strftime) wherever the README defines
// a behaviour by it.
#pragma once

#include <algorithm>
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

#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"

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

// The lines of `text`, each with its line feed (the last may have none).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The kept messages as text mode prints them, a line each.
inline std::string Joined(const MessageLog& messages) {
  std::string text;
  for (const std::string& line : messages.lines()) {
    text.append(line).append("\n");
  }
  return text;
}

// What a reader made of a file under limits: whether it read it whole, its messages, and the
// limit it passed, if any.
struct LimitedReading {
  bool whole = false;
  std::string messages;
  PassedLimit passed = PassedLimit::kNone;
};

// Reads `file` with `read` at the edges of the limits: limits as large as its longest piece
// (as the reader measures it) and its size must read it whole, with `messages`, the messages
// of a reading without limits; a byte less of the piece's, and the file must pass it; a byte
// less of the size, and it must pass that one too, when the reader reads to the end
// (`reads_to_end`).
template <typename Read>
void RequireLimitsAtTheirEdges(std::string_view file, std::size_t longest_piece,
                               const std::string& messages, bool reads_to_end, const Read& read) {
  const auto read_within = [&](std::size_t piece, std::uint64_t bytes) {
    test::TextSource in(file);
    return read(in, ReadLimits{piece, bytes});
  };
  const LimitedReading at_edges = read_within(longest_piece, file.size());
  HALVECOTE_REQUIRE(at_edges.whole);
  HALVECOTE_REQUIRE(at_edges.passed == PassedLimit::kNone);
  HALVECOTE_REQUIRE(at_edges.messages == messages);
  if (longest_piece > 0) {
    const LimitedReading past = read_within(longest_piece - 1, file.size());
    HALVECOTE_REQUIRE(!past.whole);
    HALVECOTE_REQUIRE(past.passed == PassedLimit::kPiece);
  }
  if (!file.empty() && reads_to_end) {
    const LimitedReading past = read_within(longest_piece, file.size() - 1);
    HALVECOTE_REQUIRE(!past.whole);
    HALVECOTE_REQUIRE(past.passed == PassedLimit::kFile);
  }
}

// The longest of `tokens`, or 0 for none.
inline std::size_t LongestOf(const std::vector<std::string>& tokens, std::size_t count) {
  std::size_t longest = 0;
  for (std::size_t at = 0; at < tokens.size() && at < count; ++at) {
    longest = std::max(longest, tokens[at].size());
  }
  return longest;
}

// The zone that FixTimeZone set, as the program reads it.
inline const TimeZone& Zone() {
  static const TimeZone zone = platform::SystemTimeZone();
  return zone;
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// How a reader target hands its text to the reader; the first input byte chooses. Each
// file is also read as the UTF-8 text it stands for, and the reader must find the same in
// both.
enum class Encoding {
  kUtf8,              // the text as it stands
  kUtf16Little,       // the text in UTF-16, little endian, after its byte order mark
  kUtf16Big,          // the same, big endian
  kUtf16LittleUnits,  // the text's bytes taken as UTF-16 code units after the mark, so
  kUtf16BigUnits,     // that unpaired surrogates and an odd last byte occur too
};

inline Encoding EncodingOf(std::uint8_t choice) { return static_cast<Encoding>(choice % 5); }

inline bool IsBigEndian(Encoding encoding) {
  return encoding == Encoding::kUtf16Big || encoding == Encoding::kUtf16BigUnits;
}

inline void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code points of UTF-8 text, by the book: a byte that starts no well-formed sequence
// stands for U+FFFD, so a text that is no UTF-8 still gives some UTF-16 to read.
inline std::vector<std::uint32_t> CodePoints(std::string_view text) {
  std::vector<std::uint32_t> codes;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = at + k < text.size() ? static_cast<std::uint8_t>(text[at + k]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (length == 0 || overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      codes.push_back(0xFFFD);
      ++at;
    } else {
      codes.push_back(code);
      at += length;
    }
  }
  return codes;
}

// Code units as bytes in one byte order.
inline void AppendUnit(std::string& bytes, std::uint32_t unit, bool big_endian) {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  bytes += big_endian ? high : low;
  bytes += big_endian ? low : high;
}

// The text that UTF-16 bytes (after their mark) stand for, in UTF-8: pairs of surrogates
// joined, an unpaired one and an odd last byte each U+FFFD.
inline std::string Utf16Text(std::string_view bytes, bool big_endian) {
  std::vector<std::uint32_t> units;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    units.push_back(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  std::string text;
  for (std::size_t at = 0; at < units.size(); ++at) {
    const std::uint32_t unit = units[at];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows =
        at + 1 < units.size() && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF;
    if (high && low_follows) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00));
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(text, 0xFFFD);
    } else {
      AppendUtf8(text, unit);
    }
  }
  if (bytes.size() % 2 != 0) {
    AppendUtf8(text, 0xFFFD);
  }
  return text;
}

// A file made from `input` the way `encoding` says, and the UTF-8 text it stands for.
struct EncodedFile {
  std::string file;
  std::string text;
};

inline EncodedFile Encode(std::string_view input, Encoding encoding) {
  if (encoding == Encoding::kUtf8) {
    // Whatever made a file, one that begins with a UTF-16 mark is read as UTF-16.
    const std::string_view mark = input.substr(0, 2);
    if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
      return {std::string(input), Utf16Text(input.substr(2), mark == "\xFE\xFF")};
    }
    return {std::string(input), std::string(input)};
  }
  const bool big_endian = IsBigEndian(encoding);
  std::string units;
  if (encoding == Encoding::kUtf16LittleUnits || encoding == Encoding::kUtf16BigUnits) {
    units = input;
  } else {
    for (const std::uint32_t code : CodePoints(input)) {
      if (code >= 0x10000) {
        AppendUnit(units, 0xD800 + ((code - 0x10000) >> 10), big_endian);
        AppendUnit(units, 0xDC00 + ((code - 0x10000) & 0x3FF), big_endian);
      } else {
        AppendUnit(units, code, big_endian);
      }
    }
  }
  return {(big_endian ? "\xFE\xFF" : "\xFF\xFE") + units, Utf16Text(units, big_endian)};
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
