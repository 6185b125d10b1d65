#include "input/status_file.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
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

// Cuts one line (without its line end) as the layout says. Every line of a dump comes
// through here, so it walks the line once, with memchr over the name and the padding.
StatusLineParts SplitStatusLine(std::string_view line) {
  StatusLineParts parts;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* name = begin;
  while (name != end && *name == ' ') {
    ++name;
  }
  if (name == end) {
    return parts;
  }
  const auto* name_end = static_cast<const char*>(std::memchr(name, ' ', end - name));
  if (name_end == nullptr) {
    name_end = end;
  }
  parts.head = {begin, name_end};
  parts.name = {name, name_end};
  if (name_end == end) {
    return parts;
  }
  // The search starts past the space that ended the name.
  const auto* colon = static_cast<const char*>(std::memchr(name_end + 1, ':', end - name_end - 1));
  if (colon == nullptr) {
    return parts;
  }
  parts.value = end - colon >= 2 ? std::string_view{colon + 2, end} : std::string_view{};
  return parts;
}

// The value each row was last given, while it still lies in the line reader's buffer. A dump
// that names its rows over and over is copied into the table once a buffer rather than once a
// line; Store must run before the reader moves its buffer.
class LatestValues {
 public:
  void Set(int position, std::string_view value) {
    if (!named_[position]) {
      named_[position] = true;
      named_positions_[named_count_++] = position;
    }
    values_[position] = value;
  }

  void Store(AttributeTable& table) {
    for (int i = 0; i < named_count_; ++i) {
      const int position = named_positions_[i];
      std::optional<std::string>& actual = table[position].actual;
      // A value read again reuses the room of the one before.
      if (actual) {
        actual->assign(values_[position]);
      } else {
        actual.emplace(values_[position]);
      }
      named_[position] = false;
    }
    named_count_ = 0;
  }

 private:
  std::array<std::string_view, kMaxAttributes> values_{};
  std::array<bool, kMaxAttributes> named_{};
  std::array<int, kMaxAttributes> named_positions_{};
  int named_count_ = 0;
};

// Takes the value of a split line for the first row of its name.
StatusLineOutcome ApplyStatusLine(const StatusLineParts& parts, AttributeTable& table,
                                  LatestValues& values) {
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
  values.Set(position, *parts.value);
  if (parts.value->empty()) {
    table[position].emptied = true;
  }
  return StatusLineOutcome::kStored;
}

}  // namespace

std::optional<std::size_t> ReadStatusFile(ByteSource& in, AttributeTable& table,
                                          MessageLog& messages, const ReadLimits& limits,
                                          PassedLimit* passed) {
  LineReader lines(in, limits);
  std::size_t status_lines = 0;
  LatestValues values;
  TextLine line;
  for (;;) {
    if (!lines.NextInBuffer(line)) {
      values.Store(table);
      if (!lines.Next(line)) {
        break;
      }
    }
    if (line.length < kShortestRecordLine) {
      continue;
    }
    // Split once: a message names the head of the line that was applied.
    const StatusLineParts parts = SplitStatusLine(line.text);
    std::string_view label;
    switch (ApplyStatusLine(parts, table, values)) {
      case StatusLineOutcome::kStored:
        ++status_lines;
        continue;
      case StatusLineOutcome::kBlank:
        continue;
      case StatusLineOutcome::kUnknownName:
        ++status_lines;
        label = "Unknown Record: ";
        break;
      case StatusLineOutcome::kNoColon:
        label = "Invalid Record: ";
        break;
    }
    messages.WriteLine(label, parts.head);
  }
  if (passed != nullptr) {
    *passed = lines.passed();
  }
  if (in.failed() || lines.passed() != PassedLimit::kNone) {
    return std::nullopt;
  }
  return status_lines;
}

}  // namespace halvecote
