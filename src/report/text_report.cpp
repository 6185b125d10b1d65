/*
 * Prints the rows that are not compliant as aligned columns. WriteTextReport decides whether there
 * is anything to print, then has WriteSection go through all rows once for each state shown, and
 * each line, the header included, is laid out by WriteRow.
 */
#include "report/text_report.hpp"

#include <string>
#include <string_view>

namespace halvecote {

namespace {

constexpr std::string_view kOlderTitle = "------ Non Compliant / Older Version ------\n";
constexpr std::string_view kNewerTitle = "------ Non Compliant / Newer Version ------\n";

void AppendRightAligned(std::string& line, std::string_view text, std::size_t width) {
  // The sizes are unsigned, so without this test a text longer than the column would make the
  // subtraction wrap to a huge padding.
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

// Lists the rows in this state under the title.
void WriteSection(const CheckOutcome& outcome, RowState state, std::string_view title,
                  TextOutput& out) {
  bool first = true;
  for (const RowOutcome& row : outcome.rows) {
    if (row.state != state) {
      continue;
    }
    // The title waits for the first matching row, so a state without rows leaves no bare title.
    if (first) {
      out.Write(title);
      first = false;
    }
    WriteRow(out, row.name, row.shown_desired(), row.actual.value_or(""));
  }
}

}  // namespace

void WriteTextReport(const CheckOutcome& outcome, bool report_newer, TextOutput& out) {
  // Newer rows count even when report_newer is false: 0 older and 2 newer then print the header
  // line alone.
  if (outcome.older + outcome.newer == 0) {
    return;
  }
  WriteRow(out, "Attribute Name", "Desired Value", "Actual Value");
  WriteSection(outcome, RowState::kOlder, kOlderTitle, out);
  if (report_newer) {
    WriteSection(outcome, RowState::kNewer, kNewerTitle, out);
  }
}

}  // namespace halvecote
