#include "input/plain_readers.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/numbers.hpp"

namespace halvecote::test {

namespace {

std::size_t FindSpace(std::string_view text, std::size_t from, bool space) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (IsSpace(text[i]) == space) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::size_t CountLineFeeds(std::string_view whitespace) {
  return static_cast<std::size_t>(std::count(whitespace.begin(), whitespace.end(), '\n'));
}

constexpr std::size_t kShortestRecordLine = 10;

int FirstRowNamed(const AttributeTable& table, std::string_view name) {
  for (int position = 0; position < table.size(); ++position) {
    if (table[position].name == name) {
      return position;
    }
  }
  return -1;
}

}  // namespace

PlainTokenReader::PlainTokenReader(ByteSource& source, const ReadLimits& limits)
    : input_(source, limits) {}

bool PlainTokenReader::Next(std::string& token) {
  std::size_t start = FindSpace(input_.Pending(), 0, false);
  while (start == std::string_view::npos) {
    line_ += CountLineFeeds(input_.Pending());
    input_.Consume(input_.Pending().size());
    if (!input_.ReadMore()) {
      return false;
    }
    start = FindSpace(input_.Pending(), 0, false);
  }
  line_ += CountLineFeeds(input_.Pending().substr(0, start));
  input_.Consume(start);
  const std::size_t longest = input_.limits().longest_piece;
  std::size_t end = FindSpace(input_.Pending(), 0, true);
  while (end == std::string_view::npos && input_.Pending().size() <= longest) {
    const std::size_t scanned = input_.Pending().size();
    if (!input_.ReadMore()) {
      if (input_.failed() || input_.passed() != PassedLimit::kNone) {
        return false;
      }
      end = scanned;
      break;
    }
    end = FindSpace(input_.Pending(), scanned, true);
  }
  if (end == std::string_view::npos || end > longest) {
    input_.MarkPieceTooLong();
    return false;
  }
  token.assign(input_.Pending().substr(0, end));
  input_.Consume(end);
  return true;
}

std::optional<std::size_t> PlainReadStatusFile(ByteSource& in, AttributeTable& table,
                                               MessageLog& messages, const ReadLimits& limits,
                                               PassedLimit* passed) {
  LineReader lines(in, limits);
  std::size_t status_lines = 0;
  TextLine line;
  while (lines.Next(line)) {
    if (line.length < kShortestRecordLine) {
      continue;
    }
    const std::string_view text = line.text;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* name = begin;
    while (name != end && *name == ' ') {
      ++name;
    }
    if (name == end) {
      continue;
    }
    const auto* name_end = static_cast<const char*>(std::memchr(name, ' ', end - name));
    if (name_end == nullptr) {
      name_end = end;
    }
    const std::string_view head(begin, name_end - begin);
    const auto* colon =
        name_end == end
            ? nullptr
            : static_cast<const char*>(std::memchr(name_end + 1, ':', end - name_end - 1));
    if (colon == nullptr) {
      messages.WriteLine("Invalid Record: ", head);
      continue;
    }
    ++status_lines;
    const int position = FirstRowNamed(table, {name, static_cast<std::size_t>(name_end - name)});
    if (position < 0) {
      messages.WriteLine("Unknown Record: ", head);
      continue;
    }
    const std::string_view value =
        end - colon >= 2 ? std::string_view(colon + 2, end) : std::string_view{};
    table[position].actual = std::string(value);
    if (value.empty()) {
      table[position].emptied = true;
    }
  }
  if (passed != nullptr) {
    *passed = lines.passed();
  }
  if (in.failed() || lines.passed() != PassedLimit::kNone) {
    return std::nullopt;
  }
  return status_lines;
}

}  // namespace halvecote::test
