#include "input/status_file.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "input/text_input.hpp"

namespace halvecote {

namespace {

// Lines shorter than this, the line feed counted, carry no record (blank lines and the like).
constexpr std::size_t kShortestRecordLine = 10;

struct StatusLineParts {
  std::string_view head;                  // the line from its first byte to the end of the name
  std::string_view name;                  // empty for a line of spaces only
  std::optional<std::string_view> value;  // nothing when no ':' follows the name
};

// What ApplyStatusLine made of one status line.
enum class StatusLineOutcome {
  kStored,       // the value went into the first row of that name
  kUnknownName,  // no row has the name
  kNoColon,      // no ':' follows the name: nothing to split
  kBlank,        // only spaces: nothing to do
};

// Cuts one line (without its line end) as the layout says.
StatusLineParts SplitStatusLine(std::string_view line) {
  StatusLineParts parts;
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return parts;
  }
  std::size_t name_end = line.find(' ', start);
  if (name_end == std::string_view::npos) {
    name_end = line.size();
  }
  parts.head = line.substr(0, name_end);
  parts.name = line.substr(start, name_end - start);
  if (name_end == line.size()) {
    return parts;
  }
  // The search starts past the space that ended the name.
  const std::size_t colon = line.find(':', name_end + 1);
  if (colon == std::string_view::npos) {
    return parts;
  }
  parts.value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view{};
  return parts;
}

// Stores the value of a split line in the first row of its name.
StatusLineOutcome ApplyStatusLine(const StatusLineParts& parts, AttributeTable& table) {
  if (parts.name.empty()) {
    return StatusLineOutcome::kBlank;
  }
  if (!parts.value) {
    return StatusLineOutcome::kNoColon;
  }
  const int position = table.FindAttribute(parts.name);
  if (position < 0) {
    return StatusLineOutcome::kUnknownName;
  }
  AttributeRecord& record = table[position];
  // A value read again reuses the room of the one before: a dump that names a row on every
  // line would otherwise allocate and free a string per line.
  if (record.actual) {
    record.actual->assign(*parts.value);
  } else {
    record.actual.emplace(*parts.value);
  }
  if (parts.value->empty()) {
    record.emptied = true;
  }
  return StatusLineOutcome::kStored;
}

}  // namespace

bool ReadStatusFile(ByteSource& in, AttributeTable& table, MessageLog& messages) {
  LineReader lines(in);
  TextLine line;
  while (lines.Next(line)) {
    if (line.length < kShortestRecordLine) {
      continue;
    }
    // Split once: a message names the head of the line that was applied.
    const StatusLineParts parts = SplitStatusLine(line.text);
    std::string_view label;
    switch (ApplyStatusLine(parts, table)) {
      case StatusLineOutcome::kStored:
      case StatusLineOutcome::kBlank:
        continue;
      case StatusLineOutcome::kUnknownName:
        label = "Unknown Record: ";
        break;
      case StatusLineOutcome::kNoColon:
        label = "Invalid Record: ";
        break;
    }
    messages.WriteLine(label, parts.head);
  }
  return !in.failed();
}

}  // namespace halvecote
