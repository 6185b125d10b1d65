/*
 * Prints the text table of non-compliant rows: a heading row, then the older rows and, on request,
 * the newer ones. Each section is a separate pass over the check's table, so rows keep table order
 * within it. Verdicts are only read here, so the check must have run first.
 */
#include "check/report.hpp"

#include <ctime>
#include <optional>
#include <string_view>

#include "rules/date_window.hpp"

namespace halvecote {

namespace {

constexpr std::string_view kOlderTitle = "------ Non Compliant / Older Version ------\n";
constexpr std::string_view kNewerTitle = "------ Non Compliant / Newer Version ------\n";

// Text of `width` or more is neither cut nor padded, and the test keeps the unsigned subtraction
// from wrapping. "Attribute Name" (14) in 32 gets 18 spaces.
void AppendRightAligned(std::string& line, std::string_view text, std::size_t width) {
  if (text.size() < width) {
    line.append(width - text.size(), ' ');
  }
  line.append(text);
}

// The one place that owns the column widths.
void WriteRow(TextOutput& out, std::string_view name, std::string_view desired,
              std::string_view actual) {
  std::string line;
  AppendRightAligned(line, name, 32);
  line += ' ';
  AppendRightAligned(line, desired, 25);
  line += ' ';
  AppendRightAligned(line, actual, 25);
  line += '\n';
  out.Write(line);
}

// Lists the rows not ignored with this result under the title; returns how many.
int WriteSection(const ComplianceCheck& check, CheckResult result, std::string_view title,
                 TextOutput& out) {
  int listed = 0;
  for (const AttributeRecord& record : check.table().rows()) {
    if (record.verdict.result != result || record.ignore) {
      continue;
    }
    // Written at the first match, so a section without rows has no title.
    if (listed == 0) {
      out.Write(title);
    }
    WriteRow(out, record.name, DisplayedDesired(record, check.zone()), record.actual.value_or(""));
    ++listed;
  }
  return listed;
}

}  // namespace

std::string DisplayedDesired(const AttributeRecord& record, const TimeZone& zone) {
  // Only an older row with a threshold shows a local time; without one, the desired text stands.
  if (record.verdict.result == CheckResult::kOlder && record.verdict.threshold) {
    const std::optional<std::tm> local = ToLocalTime(*record.verdict.threshold, zone);
    if (local) {
      return FormatThreshold(*local);
    }
  }
  return record.desired;
}

int WriteReport(const ComplianceCheck& check, bool report_newer, TextOutput& out) {
  if (check.non_compliant_count() == 0) {
    return 0;
  }
  WriteRow(out, "Attribute Name", "Desired Value", "Actual Value");
  const int listed = WriteSection(check, CheckResult::kOlder, kOlderTitle, out);
  if (report_newer) {
    // The count is dropped: newer rows never change the returned number.
    WriteSection(check, CheckResult::kNewer, kNewerTitle, out);
  }
  return listed;
}

}  // namespace halvecote
