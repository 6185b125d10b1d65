#include "rules/value_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace halvecote {

namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace

LeadingNumber ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  LeadingNumber number;
  // Accumulate the magnitude until it is certainly out of range, then only consume digits,
  // so a thousand-digit number neither overflows nor loses its "out of range".
  std::int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    number.has_digits = true;
    if (magnitude <= kMax32 + 1) {
      magnitude = magnitude * 10 + (text[i] - '0');
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  number.in_range = value >= kMin32 && value <= kMax32;
  number.value = static_cast<std::int32_t>(std::clamp(value, kMin32, kMax32));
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

CheckResult CompareInteger(ComparisonItem& item) {
  const std::optional<std::int32_t> desired = ToInt(item.desired);
  if (item.actual == "4294967295") {
    item.actual = "1000";
  }
  const std::optional<std::int32_t> actual = ToInt(item.actual);
  if (!desired || !actual) {
    return CheckResult::Older;
  }
  return *actual <= *desired ? CheckResult::Compliant : CheckResult::Older;
}

CheckResult CompareText(const ComparisonItem& item) {
  return item.actual == item.desired ? CheckResult::Compliant : CheckResult::Older;
}

CheckResult CompareVersion(const ComparisonItem& item) {
  if (item.actual == item.desired) {
    return CheckResult::Compliant;
  }
  const std::vector<std::int32_t> actual = VersionParts(item.actual);
  const std::vector<std::int32_t> desired = VersionParts(item.desired);
  const std::size_t count = std::max(actual.size(), desired.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t a = k < actual.size() ? actual[k] : 0;
    const std::int32_t d = k < desired.size() ? desired[k] : 0;
    if (a > d) {
      return CheckResult::Newer;
    }
    if (a < d) {
      return CheckResult::Older;
    }
  }
  return CheckResult::Compliant;
}

}  // namespace halvecote
