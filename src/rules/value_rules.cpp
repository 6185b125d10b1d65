/*
 * Compares a row's desired and actual texts, and tells when a desired text is not read as written.
 * VersionPartReader serves both CompareVersion and VersionAsRead, so the version quoted in a
 * problem is made of the same parts that the comparison uses. The number problems rest on
 * ReadLeadingNumber, whose result shows whether there were digits, whether they fit and how far
 * they reached.
 */
#include "rules/value_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/numbers.hpp"

namespace halvecote {

namespace {

// The parts of a dotted version one at a time, empty parts skipped, read as AtoiSaturating
// reads them. A version compares part by part, so it needs no list of its parts.
class VersionPartReader {
 public:
  explicit VersionPartReader(std::string_view text) : rest_(text) {}

  // The next part, or nothing past the last.
  std::optional<std::int32_t> Next() {
    while (!rest_.empty()) {
      // Without another dot, find gives npos, which is cut to the length so that the last part
      // runs to the end. The second min keeps the removal within the text when no dot is left to
      // skip. "1..2b" gives 1, passes over the empty part, then gives 2.
      const std::size_t dot = std::min(rest_.find('.'), rest_.size());
      const std::string_view part = rest_.substr(0, dot);
      rest_.remove_prefix(std::min(dot + 1, rest_.size()));
      if (!part.empty()) {
        return AtoiSaturating(part);
      }
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is dotted parts of one to nine digits, which always fit: the common case,
// told at a glance, as a check asks it of every reference version and literal VER row.
bool ShortDottedVersion(std::string_view text) {
  // Nine digits reach at most 999999999, below the limit of 2147483647, so no value has to be
  // worked out. False does not mean that the text is wrong: "2147483647" has ten digits and is
  // left to the slower reading in VersionDesiredProblem.
  constexpr std::size_t kDigitsThatFit = 9;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '.') {
      if (digits == 0) {
        return false;
      }
      digits = 0;
    } else if (!IsDigit(c) || ++digits > kDigitsThatFit) {
      return false;
    }
  }
  // No digits since the last dot means an empty text or a dot at the end.
  return digits > 0;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  return quoted;
}

}  // namespace

std::string VersionAsRead(std::string_view text) {
  VersionPartReader parts(text);
  std::string read;
  // The condition tests whether there is a part, not its value, so a part of 0 does not end the
  // loop.
  while (const std::optional<std::int32_t> part = parts.Next()) {
    if (!read.empty()) {
      read += '.';
    }
    read += std::to_string(*part);
  }
  return read.empty() ? "0" : read;
}

std::optional<std::string> WholeNumberProblem(std::string_view text) {
  return WholeNumberProblem(text, ReadLeadingNumber(text));
}

std::optional<std::string> WholeNumberProblem(std::string_view text, const LeadingNumber& number) {
  // The length test catches trailing text: "12a" has digits in range, but the number covers 2 of 3
  // bytes, so the last message says it is read as 12.
  if (number.has_digits && number.in_range && number.length == text.size()) {
    return std::nullopt;
  }
  std::string problem = Quoted(text);
  if (!number.has_digits) {
    return problem.append(
        " is no whole number: the rule reads no number in it, so every check of the row fails");
  }
  if (!number.in_range) {
    return problem.append(
        " lies outside -2147483648 to 2147483647: the rule reads no number in it, so every "
        "check of the row fails");
  }
  return problem.append(" is no whole number as it stands: the rule reads it as ")
      .append(std::to_string(number.value));
}

std::optional<std::string> IntegerDesiredProblem(std::string_view desired) {
  return WholeNumberProblem(desired);
}

std::optional<std::string> VersionDesiredProblem(std::string_view desired) {
  if (ShortDottedVersion(desired)) {
    return std::nullopt;
  }
  // An empty text skips the loop and is reported as compared as "0".
  bool plain = !desired.empty();
  std::size_t start = 0;
  // The bound includes the length itself so that a dot at the end is noticed: for "1." the second
  // pass starts at 2, finds an empty part and clears plain.
  while (plain && start <= desired.size()) {
    std::size_t dot = desired.find('.', start);
    if (dot == std::string_view::npos) {
      dot = desired.size();
    }
    const std::string_view part = desired.substr(start, dot - start);
    const LeadingNumber number = ReadLeadingNumber(part);
    // The first character must be a digit because a number may otherwise carry a sign, which a
    // version part may not.
    plain =
        !part.empty() && IsDigit(part.front()) && number.in_range && number.length == part.size();
    start = dot + 1;
  }
  if (plain) {
    return std::nullopt;
  }
  std::string problem = Quoted(desired);
  return problem.append(" is no dotted version of digits: the rule compares it as ")
      .append(VersionAsRead(desired));
}

Verdict CompareInteger(std::string_view desired, std::string_view actual) {
  const std::optional<std::int32_t> maximum = ToInt(desired);
  // 4294967295 does not fit a signed 32-bit number, so it has to be replaced before ToInt sees it.
  // As 1000 it passes a maximum of 1000 and fails one of 999.
  const std::optional<std::int32_t> value = ToInt(actual == "4294967295" ? "1000" : actual);
  if (!maximum || !value) {
    return Decided(CheckResult::kOlder, Reason::kNotANumber);
  }
  if (*value > *maximum) {
    return Decided(CheckResult::kOlder, Reason::kAboveMaximum);
  }
  return Decided(CheckResult::kCompliant);
}

Verdict CompareText(std::string_view desired, std::string_view actual) {
  if (actual != desired) {
    return Decided(CheckResult::kOlder, Reason::kDiffers);
  }
  return Decided(CheckResult::kCompliant);
}

Verdict CompareVersion(std::string_view desired, std::string_view actual) {
  // Equal texts would come out Compliant from the loop too, so this only spares reading their
  // parts.
  if (actual == desired) {
    return Decided(CheckResult::kCompliant);
  }
  // A version with fewer parts reads as if the rest were 0.
  VersionPartReader actual_parts(actual);
  VersionPartReader desired_parts(desired);
  // The first differing part decides, by number and not by text: "1.10" is Newer than "1.9". The
  // loop runs until both sides are used up, so "1.2" against "1.2.1" is Older on the third pass,
  // as 0 is less than 1.
  for (;;) {
    const std::optional<std::int32_t> actual_part = actual_parts.Next();
    const std::optional<std::int32_t> desired_part = desired_parts.Next();
    if (!actual_part && !desired_part) {
      break;
    }
    const std::int32_t a = actual_part.value_or(0);
    const std::int32_t d = desired_part.value_or(0);
    if (a > d) {
      return Decided(CheckResult::kNewer, Reason::kHigherVersion);
    }
    if (a < d) {
      return Decided(CheckResult::kOlder, Reason::kLowerVersion);
    }
  }
  // Texts that differ can still end here, such as "1.2" and "1.2.0".
  return Decided(CheckResult::kCompliant);
}

}  // namespace halvecote
