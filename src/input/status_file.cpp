#include "input/status_file.hpp"

#include <string>

#include "check/compliance_check.hpp"
#include "input/text_input.hpp"

namespace halvecote {

namespace {

// Lines shorter than this, the line feed counted, carry no record (blank lines and the like).
constexpr std::size_t kShortestRecordLine = 10;

}  // namespace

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

StatusLineOutcome ComplianceCheck::ApplyStatusLine(std::string_view line) {
  return ApplyStatusParts(SplitStatusLine(line));
}

StatusLineOutcome ComplianceCheck::ApplyStatusParts(const StatusLineParts& parts) {
  if (parts.name.empty()) {
    return StatusLineOutcome::kBlank;
  }
  if (!parts.value) {
    return StatusLineOutcome::kNoColon;
  }
  const int position = FindAttribute(parts.name);
  if (position < 0) {
    return StatusLineOutcome::kUnknownName;
  }
  AttributeRecord& record = records[position];
  record.actual.assign(*parts.value);
  if (parts.value->empty()) {
    record.ignore = 1;
  }
  return StatusLineOutcome::kStored;
}

void ComplianceCheck::ReadStatusFile() {
  ByteSource in = ByteSource::OpenFile(StatusPath);
  if (!in.is_open()) {
    return;
  }
  ReadStatusFile(in);
}

void ComplianceCheck::ReadStatusFile(ByteSource& in) {
  LineReader lines(in);
  TextLine line;
  while (lines.Next(line)) {
    if (line.length < kShortestRecordLine) {
      continue;
    }
    // Split once: a message names the head of the line that was applied.
    const StatusLineParts parts = SplitStatusLine(line.text);
    std::string_view label;
    switch (ApplyStatusParts(parts)) {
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
    Message(label, parts.head);
  }
}

}  // namespace halvecote
