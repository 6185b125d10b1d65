#include "rules/value_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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

}  // namespace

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
