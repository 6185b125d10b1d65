#include "check/report.hpp"

#include <string>
#include <string_view>

namespace halvecote {

namespace {

constexpr std::string_view kOlderTitle = "------ Non Compliant / Older Version ------\n";
constexpr std::string_view kNewerTitle = "------ Non Compliant / Newer Version ------\n";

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

// Lists the non-ignored rows with this result under the title; returns how many.
int WriteSection(const ComplianceCheck& check, CheckResult result, std::string_view title,
                 TextOutput& out) {
  int listed = 0;
  for (int position = 0; position < check.loaded_count(); ++position) {
    const AttributeRecord& record = check.records[position];
    if (record.result != result || record.ignore != 0) {
      continue;
    }
    if (listed == 0) {
      out.Write(title);
    }
    WriteRow(out, record.name, record.desired, record.actual);
    ++listed;
  }
  return listed;
}

}  // namespace

Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments arguments;
  arguments.status_path = DefaultStatusPath();
  std::string* const targets[] = {
      &arguments.status_path,
      &arguments.references.EngineVer,
      &arguments.references.ProductVer,
      &arguments.references.SignatureVer,
      &arguments.references.NISEngineVer,
  };
  for (int i = 1; i < argc && i <= 5; ++i) {
    *targets[i - 1] = argv[i];
  }
  return arguments;
}

int WriteReport(const ComplianceCheck& check, TextOutput& out) {
  if (check.NonCompliantCount == 0) {
    return 0;
  }
  WriteRow(out, "Attribute Name", "Desired Value", "Actual Value");
  const int listed = WriteSection(check, CheckResult::Older, kOlderTitle, out);
  if (check.ReportNewer) {
    WriteSection(check, CheckResult::Newer, kNewerTitle, out);
  }
  return listed;
}

int ExitStatus(const ComplianceCheck& check, int listed) {
  return check.definitions_unreadable() ? kExitDefinitionsUnreadable : listed;
}

}  // namespace halvecote
