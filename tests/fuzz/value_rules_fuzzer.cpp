// The INT, STR and VER rules on arbitrary texts: "desired\nactual\nthird" (missing texts are
// empty). Each rule is compared with a model built on strtoll; the version order must also be
// reflexive, antisymmetric and transitive over the three texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/numbers.hpp"
#include "fuzz_util.hpp"
#include "rules/value_rules.hpp"

namespace halvecote::fuzz {
namespace {

// -1, 0 or 1 as version `a` is below, equal to or above version `b`.
int VersionOrder(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& text) {
    std::vector<std::int32_t> values;
    for (const std::string& part : SplitAt(text, ".")) {
      if (!part.empty()) {
        values.push_back(ReadNumber(part).value);
      }
    }
    return values;
  };
  const std::vector<std::int32_t> pa = parts(a);
  const std::vector<std::int32_t> pb = parts(b);
  for (std::size_t k = 0; k < pa.size() || k < pb.size(); ++k) {
    const std::int32_t x = k < pa.size() ? pa[k] : 0;
    const std::int32_t y = k < pb.size() ? pb[k] : 0;
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// The order a version result stands for: Older is below, Newer above.
int OrderOf(CheckResult result) {
  return result == CheckResult::kOlder ? -1 : result == CheckResult::kNewer ? 1 : 0;
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  std::vector<std::string> texts = SplitAt(Text(data, size), "\n");
  texts.resize(3);
  const std::string& desired = texts[0];
  const std::string& actual = texts[1];
  const std::string& third = texts[2];

  // INT: a maximum, "4294967295" standing for 1000; Compliant only when both sides convert.
  const CheckResult int_result = CompareInteger(desired, actual).result;
  const std::string effective = actual == "4294967295" ? "1000" : actual;
  const std::optional<std::int32_t> max = IntOf(desired);
  const std::optional<std::int32_t> value = IntOf(effective);
  HALVECOTE_REQUIRE(int_result != CheckResult::kNewer);
  HALVECOTE_REQUIRE((int_result == CheckResult::kCompliant) == (max && value && *value <= *max));
  HALVECOTE_REQUIRE(ToInt(desired) == max);
  HALVECOTE_REQUIRE(AtoiSaturating(actual) == ReadNumber(actual).value);

  // STR: the same bytes, nothing else.
  const CheckResult text_result = CompareText(desired, actual).result;
  HALVECOTE_REQUIRE((text_result == CheckResult::kCompliant) == (desired == actual));
  HALVECOTE_REQUIRE(text_result != CheckResult::kNewer);

  // VER: the model's order, and the properties of an order.
  const CheckResult forward = CompareVersion(desired, actual).result;
  HALVECOTE_REQUIRE(OrderOf(forward) == VersionOrder(actual, desired));
  HALVECOTE_REQUIRE(OrderOf(CompareVersion(actual, desired).result) == -OrderOf(forward));
  HALVECOTE_REQUIRE(CompareVersion(desired, desired).result == CheckResult::kCompliant);
  HALVECOTE_REQUIRE(CompareVersion(actual, actual).result == CheckResult::kCompliant);
  const int ab = OrderOf(forward);                                // actual against desired
  const int ta = OrderOf(CompareVersion(actual, third).result);   // third against actual
  const int td = OrderOf(CompareVersion(desired, third).result);  // third against desired
  if (ab <= 0 && ta <= 0) {
    HALVECOTE_REQUIRE(td <= 0 && (td < 0 || (ab == 0 && ta == 0)));
  }
  if (ab >= 0 && ta >= 0) {
    HALVECOTE_REQUIRE(td >= 0 && (td > 0 || (ab == 0 && ta == 0)));
  }
  return 0;
}
