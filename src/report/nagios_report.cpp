#include "report/nagios_report.hpp"

#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/local_time.hpp"

namespace halvecote {

namespace {

constexpr std::string_view kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
// A row line longer than this is cut, so that a few long names leave room for the others.
constexpr std::size_t kLongestRowLine = 300;
constexpr std::string_view kCut = "...";

// A text from the files, made safe for a plugin line.
std::string PluginText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '|' || byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return safe;
}

// "cannot read <path>: <reason>" for each file of `needed` that was not read.
std::string UnreadableFiles(const CheckOutcome& outcome, bool needed) {
  std::string reason;
  for (const FileOutcome& file : outcome.files) {
    if (file.needed != needed || file.state == FileState::kRead ||
        file.state == FileState::kTooOld) {
      continue;
    }
    if (!reason.empty()) {
      reason.append("; ");
    }
    reason.append("cannot read ").append(PluginText(file.shown_path));
    if (file.reason) {
      reason.append(": ").append(PluginText(*file.reason));
    }
  }
  return reason;
}

// "2d", "26h" or "90m": the largest unit that divides the age.
std::string AgeText(std::int64_t seconds) {
  if (seconds % 86400 == 0) {
    return std::to_string(seconds / 86400) + "d";
  }
  if (seconds % 3600 == 0) {
    return std::to_string(seconds / 3600) + "h";
  }
  return std::to_string(seconds / 60) + "m";
}

// `line` cut to at most `limit` bytes with "..." at the end, never inside a UTF-8 character.
std::string Cut(std::string line, std::size_t limit) {
  if (line.size() <= limit) {
    return line;
  }
  std::size_t end = limit - kCut.size();
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
    --end;
  }
  line.resize(end);
  line.append(kCut);
  return line;
}

std::string RowLine(const RowOutcome& row) {
  std::string line = PluginText(row.name);
  line.append(": desired ").append(PluginText(row.shown_desired()));
  line.append(", actual ").append(PluginText(row.actual.value_or("")));
  if (const std::optional<std::string_view> reason = ReasonName(row.reason)) {
    line.append(" (").append(*reason).append(")");
  }
  return Cut(std::move(line), kLongestRowLine);
}

}  // namespace

int WriteNagiosUnknown(std::string_view reason, TextOutput& out) {
  out.WriteLine("HALVECOTE UNKNOWN - ", PluginText(reason));
  return kNagiosUnknown;
}

int WriteNagiosReport(const CheckOutcome& outcome, TextOutput& out) {
  const std::string unreadable = UnreadableFiles(outcome, true);
  if (!unreadable.empty()) {
    return WriteNagiosUnknown(unreadable, out);
  }
  const FileOutcome& status = outcome.file(InputKind::kStatus);
  if (status.state == FileState::kTooOld) {
    std::string line = "HALVECOTE CRITICAL - status dump written ";
    line.append(FormatRfc3339Utc(status.modified.value_or(0)));
    line.append(", older than ").append(AgeText(outcome.max_age.value_or(0)));
    out.WriteLine(line);
    return kNagiosCritical;
  }
  const int state = outcome.older > 0   ? kNagiosCritical
                    : outcome.newer > 0 ? kNagiosWarning
                                        : kNagiosOk;
  const std::string older_text = std::to_string(outcome.older);
  const std::string newer_text = std::to_string(outcome.newer);
  const std::string checked_text = std::to_string(outcome.checked());
  const std::string most = std::to_string(kMaxAttributes);
  // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug 105329).
  std::string line = "HALVECOTE ";
  line.append(kStateNames[state]).append(" - ").append(older_text).append(" older, ");
  line.append(newer_text).append(" newer of ").append(checked_text).append(" checked");
  // A file the check can do without still changes what it says: VER rows without their
  // references.
  const std::string also_unreadable = UnreadableFiles(outcome, false);
  if (!also_unreadable.empty()) {
    line.append("; ").append(also_unreadable);
  }
  line.append(" | older=").append(older_text).append(";;0;0;").append(most);
  line.append(" newer=").append(newer_text).append(";0;;0;").append(most);
  line.append(" checked=").append(checked_text).append(";;;0;").append(most);
  out.WriteLine(line);

  std::vector<const RowOutcome*> listed;
  for (const RowState wanted : {RowState::kOlder, RowState::kNewer}) {
    for (const RowOutcome& row : outcome.rows) {
      if (row.state == wanted) {
        listed.push_back(&row);
      }
    }
  }
  // Room is kept for the last line that counts the rows left out.
  constexpr std::size_t kLastLineRoom = 40;
  std::size_t written = line.size() + 1;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string row_line = RowLine(*listed[i]);
    const bool last = i + 1 == listed.size();
    if (written + row_line.size() + 1 + (last ? 0 : kLastLineRoom) > kNagiosOutputLimit) {
      out.WriteLine("... and " + std::to_string(listed.size() - i) + " more rows");
      break;
    }
    out.WriteLine(row_line);
    written += row_line.size() + 1;
  }
  return state;
}

}  // namespace halvecote
