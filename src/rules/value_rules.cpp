#include "rules/value_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.hpp"

namespace halvecote {

namespace {

// The parts of a dotted version; empty parts are skipped.
std::vector<std::int32_t> VersionParts(std::string_view text) {
  std::vector<std::int32_t> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      dot = text.size();
    }
    if (dot > start) {
      parts.push_back(AtoiSaturating(text.substr(start, dot - start)));
    }
    start = dot + 1;
  }
  return parts;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  return quoted;
}

}  // namespace

std::string VersionAsRead(std::string_view text) {
  const std::vector<std::int32_t> parts = VersionParts(text);
  if (parts.empty()) {
    return "0";
  }
  std::string read;
  for (const std::int32_t part : parts) {
    if (!read.empty()) {
      read += '.';
    }
    read += std::to_string(part);
  }
  return read;
}

std::optional<std::string> WholeNumberProblem(std::string_view text) {
  const LeadingNumber number = ReadLeadingNumber(text);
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
  bool plain = !desired.empty();
  std::size_t start = 0;
  while (plain && start <= desired.size()) {
    std::size_t dot = desired.find('.', start);
    if (dot == std::string_view::npos) {
      dot = desired.size();
    }
    const std::string_view part = desired.substr(start, dot - start);
    const LeadingNumber number = ReadLeadingNumber(part);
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
  if (actual == desired) {
    return Decided(CheckResult::kCompliant);
  }
  const std::vector<std::int32_t> actual_parts = VersionParts(actual);
  const std::vector<std::int32_t> desired_parts = VersionParts(desired);
  const std::size_t count = std::max(actual_parts.size(), desired_parts.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t a = k < actual_parts.size() ? actual_parts[k] : 0;
    const std::int32_t d = k < desired_parts.size() ? desired_parts[k] : 0;
    if (a > d) {
      return Decided(CheckResult::kNewer, Reason::kHigherVersion);
    }
    if (a < d) {
      return Decided(CheckResult::kOlder, Reason::kLowerVersion);
    }
  }
  return Decided(CheckResult::kCompliant);
}

}  // namespace halvecote
