/*
 * Turns a finished check into the lines and the state number of a monitoring plugin.
 * WriteNagiosReport first asks UnreadableFiles whether the check could be made; if a file is named
 * there, WriteNagiosUnknown writes the single line and the counts are never looked at. Otherwise
 * the counts choose the state and fill the first line, and two passes of WriteRows over the table
 * list the failing rows beneath it.
 */
#include "check/nagios_report.hpp"

#include <string>

#include "base/attribute.hpp"
#include "check/report.hpp"
#include "platform/system.hpp"

namespace halvecote {

namespace {

// Indexed by the state constants, so the order must stay that of kNagiosOk (0) to kNagiosUnknown
// (3).
constexpr std::string_view kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// A text from the files, made safe for a plugin line.
std::string PluginText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; unsigned, it stays as it is.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '|' || byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return safe;
}

// "cannot read <path>: <reason>" for each of the files a check cannot do without.
std::string UnreadableFiles(const ComplianceCheck& check) {
  std::string reason;
  // The reference version file is left out on purpose of the result: failing to read it does not
  // make the state UNKNOWN.
  for (const InputFile* file : {&check.files().definitions, &check.files().status}) {
    if (file->read) {
      continue;
    }
    if (!reason.empty()) {
      reason.append("; ");
    }
    reason.append("cannot read ").append(PluginText(file->path));
    // An error of 0 carries no system reason, so the text then ends after the path.
    if (file->error != 0) {
      reason.append(": ").append(PluginText(platform::ErrorText(file->error)));
    }
  }
  return reason;
}

void WriteRows(const ComplianceCheck& check, CheckResult result, TextOutput& out) {
  for (const AttributeRecord& record : check.table().rows()) {
    if (record.ignore || record.verdict.result != result) {
      continue;
    }
    std::string line = PluginText(record.name);
    line.append(": desired ").append(PluginText(DisplayedDesired(record, check.zone())));
    // A row that no status line named has no actual value, and its line ends after "actual ".
    line.append(", actual ").append(PluginText(record.actual.value_or("")));
    out.WriteLine(line);
  }
}

}  // namespace

int WriteNagiosUnknown(std::string_view reason, TextOutput& out) {
  out.WriteLine("HALVECOTE UNKNOWN - ", PluginText(reason));
  return kNagiosUnknown;
}

int WriteNagiosReport(const ComplianceCheck& check, TextOutput& out) {
  const std::string unreadable = UnreadableFiles(check);
  if (!unreadable.empty()) {
    return WriteNagiosUnknown(unreadable, out);
  }
  const int older = check.older_count();
  const int newer = check.newer_count();
  // Older rows outweigh newer ones: 1 older and 5 newer give CRITICAL, 0 older and 5 newer give
  // WARNING.
  const int state = older > 0 ? kNagiosCritical : newer > 0 ? kNagiosWarning : kNagiosOk;
  const std::string older_text = std::to_string(older);
  const std::string newer_text = std::to_string(newer);
  const std::string checked_text = std::to_string(check.checked_count());
  const std::string most = std::to_string(kMaxAttributes);
  // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug 105329).
  std::string line = "HALVECOTE ";
  line.append(kStateNames[state]).append(" - ").append(older_text).append(" older, ");
  line.append(newer_text).append(" newer of ").append(checked_text).append(" checked");
  // The thresholds repeat the choice of state above, critical above 0 older and warning above 0
  // newer, so the two must change together.
  line.append(" | older=").append(older_text).append(";;0;0;").append(most);
  line.append(" newer=").append(newer_text).append(";0;;0;").append(most);
  line.append(" checked=").append(checked_text).append(";;;0;").append(most);
  out.WriteLine(line);
  WriteRows(check, CheckResult::kOlder, out);
  WriteRows(check, CheckResult::kNewer, out);
  return state;
}

}  // namespace halvecote
