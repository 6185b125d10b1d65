#include "input/status_file.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "input/byte_masks.hpp"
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

// Cuts one line (without its line end) as the layout says: a line that the line reader gives
// whole, across the end of its buffer or last in the file. ScanLine cuts the others alike.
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

// The offset of the first byte from `from` on that is `first` or `second` (or neither, when
// `other`), or `size` when none lies before it. The text must be followed by 16 readable
// bytes (LineReader::Buffered).
std::size_t FindEither(const char* data, std::size_t from, std::size_t size, char first,
                       char second, bool other = false) {
  for (std::size_t at = from; at < size; at += 16) {
    const std::uint32_t bits = EitherMask16(data + at, first, second, other);
    if (bits != 0) {
      return std::min(at + static_cast<std::size_t>(std::countr_zero(bits)), size);
    }
  }
  return size;
}

// A line that lies whole in the text, cut as SplitStatusLine cuts it.
struct ScannedLine {
  std::size_t end = 0;   // of its text, before a carriage return that ends it
  std::size_t next = 0;  // where the next line begins, past its line feed
  StatusLineParts parts;
};

// Cuts the line that begins at `start` in one pass over its bytes: the end of its leading
// spaces, the end of its name, its colon and its line feed are each the next cut looked for,
// together with the line feed that would end the line before it. False when the line does not
// end within the text, which must be followed by 16 readable bytes.
bool ScanLine(std::string_view text, std::size_t start, ScannedLine& line) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  const auto text_end = [&](std::size_t feed) {
    return feed > start && data[feed - 1] == '\r' ? feed - 1 : feed;
  };
  std::size_t name = start;
  if (data[name] == ' ') {
    name = FindEither(data, start, size, ' ', ' ', true);
  }
  const std::size_t cut = name == size ? size : FindEither(data, name, size, ' ', '\n');
  if (cut == size) {
    return false;
  }
  line.parts = {};
  if (data[cut] == '\n') {
    line.next = cut + 1;
    line.end = text_end(cut);
    // Nothing but spaces before a carriage return, or before the line feed: a blank line.
    if (line.end > name) {
      line.parts.head = {data + start, line.end - start};
      line.parts.name = {data + name, line.end - name};
    }
    return true;
  }
  line.parts.head = {data + start, cut - start};
  line.parts.name = {data + name, cut - name};
  // The search starts past the space that ended the name.
  const std::size_t colon = FindEither(data, cut + 1, size, ':', '\n');
  if (colon == size) {
    return false;
  }
  const std::size_t feed =
      data[colon] == '\n' ? colon : FindEither(data, colon + 1, size, '\n', '\n');
  if (feed == size) {
    return false;
  }
  line.next = feed + 1;
  line.end = text_end(feed);
  if (colon != feed) {
    line.parts.value = line.end - colon >= 2
                           ? std::string_view{data + colon + 2, line.end - colon - 2}
                           : std::string_view{};
  }
  return true;
}

// The bytes that SpaceMasks64 looks at, from a line's start.
constexpr std::size_t kUsualLineWindow = 64;

// The usual line, "Name    : value", cut from one look at the 64 bytes from its start: a
// name from its first byte, spaces, a colon, the value and a line feed, all within the 64.
// The colon is then the first byte after the spaces, which is what ScanLine would find; any
// other line (leading spaces, no colon there, a longer line) is left to ScanLine.
struct UsualLine {
  std::size_t name_end = 0;  // offsets from the line's first byte
  std::size_t colon = 0;
  std::size_t feed = 0;
};

bool CutUsualLine(const char* line, const SpaceMasks& masks, UsualLine& cut) {
  // The name's end: a space, after at least one byte of name.
  const std::uint64_t name_ends = masks.space | masks.line_feed;
  if (name_ends == 0 || (name_ends & 1) != 0) {
    return false;
  }
  cut.name_end = static_cast<std::size_t>(std::countr_zero(name_ends));
  if (line[cut.name_end] != ' ') {
    return false;
  }
  const std::uint64_t after_spaces = ~masks.space & (~std::uint64_t{0} << cut.name_end);
  if (after_spaces == 0) {
    return false;
  }
  cut.colon = static_cast<std::size_t>(std::countr_zero(after_spaces));
  if (line[cut.colon] != ':') {
    return false;
  }
  // No line feed comes before the colon: the name ended at a space, and spaces followed.
  if (masks.line_feed == 0) {
    return false;
  }
  cut.feed = static_cast<std::size_t>(std::countr_zero(masks.line_feed));
  return true;
}

// The value each row was last given, while it still lies in the line reader's buffer. A dump
// that names its rows over and over is copied into the table once a buffer rather than once a
// line; Store must run before the reader moves its buffer.
class LatestValues {
 public:
  void Set(int position, std::string_view value) {
    values_[position] = value;
    named_ |= std::uint64_t{1} << position;
  }

  void Store(AttributeTable& table) {
    for (; named_ != 0; named_ &= named_ - 1) {
      const int position = std::countr_zero(named_);
      std::optional<std::string>& actual = table[position].actual;
      // A value read again reuses the room of the one before.
      if (actual) {
        actual->assign(values_[position]);
      } else {
        actual.emplace(values_[position]);
      }
    }
  }

 private:
  static_assert(kMaxAttributes <= 64, "a row is a bit of a word");
  std::array<std::string_view, kMaxAttributes> values_{};
  std::uint64_t named_ = 0;  // the rows given a value since the last Store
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

// The message for a line whose name no row has, which the line's reader has counted.
[[gnu::noinline]] void WriteUnknownRecord(MessageLog& messages, std::string_view head) {
  messages.WriteLine("Unknown Record: ", head);
}

// Takes a cut line: its value for its row, its message, its count. Out of line: it is the
// unusual line's way, and the usual lines' loop stays small.
[[gnu::noinline]] void TakeStatusLine(const StatusLineParts& parts, AttributeTable& table,
                                      LatestValues& values, MessageLog& messages,
                                      std::size_t& status_lines) {
  std::string_view label;
  switch (ApplyStatusLine(parts, table, values)) {
    case StatusLineOutcome::kStored:
      ++status_lines;
      return;
    case StatusLineOutcome::kBlank:
      return;
    case StatusLineOutcome::kUnknownName:
      ++status_lines;
      WriteUnknownRecord(messages, parts.head);
      return;
    case StatusLineOutcome::kNoColon:
      label = "Invalid Record: ";
      break;
  }
  messages.WriteLine(label, parts.head);
}

// What TakeWholeLines works on and counts.
struct WholeLines {
  std::size_t longest;
  AttributeTable& table;
  LatestValues& values;
  MessageLog& messages;
  std::size_t& status_lines;
  bool& too_long;
};

// Takes the line at `start` of the lines that TakeWholeLinesWith takes, one of any shape;
// returns where the next begins, or `start` when this one does not lie whole in the text or
// is too long (then too_long is set). Out of line, so that the usual lines' loop keeps its
// registers.
[[gnu::noinline]] std::size_t TakeUnusualLine(std::string_view text, std::size_t start,
                                              const WholeLines& into, std::size_t& counted) {
  ScannedLine line;
  if (!ScanLine(text, start, line)) {
    return start;
  }
  if (line.end - start >= into.longest) {
    into.too_long = true;
    return start;
  }
  // Its length counts the line feed. A value for a row is nearly every line of a dump: it
  // is taken here, and everything else by TakeStatusLine.
  if (line.end - start + 1 >= kShortestRecordLine) {
    const int position = line.parts.value && !line.parts.name.empty()
                             ? into.table.FindAttribute(line.parts.name)
                             : -1;
    if (position >= 0 && !line.parts.value->empty()) {
      into.values.Set(position, *line.parts.value);
      ++counted;
    } else {
      TakeStatusLine(line.parts, into.table, into.values, into.messages, counted);
    }
  }
  return line.next;
}

// Takes the lines that lie whole, line feed and all, in `text`, as LineReader would give
// them; returns the bytes they took. Stops before a line too long for `longest` and sets
// `too_long`. `Look` gives the masks of 64 bytes.
template <typename Look>
std::size_t TakeWholeLinesWith(std::string_view text, const WholeLines& into) {
  const std::size_t longest = into.longest;
  AttributeTable& table = into.table;
  LatestValues& values = into.values;
  // Counted here and added once: a count kept behind a reference is stored every line.
  std::size_t counted = 0;
  const char* const data = text.data();
  std::size_t at = 0;
  UsualLine usual;
  while (at < text.size()) {
    if (text.size() - at >= kUsualLineWindow &&
        CutUsualLine(data + at, Look::Masks(data + at), usual)) {
      const std::size_t end = data[at + usual.feed - 1] == '\r' ? usual.feed - 1 : usual.feed;
      if (end >= longest) {
        into.too_long = true;
        break;
      }
      // Its length counts the line feed.
      if (end + 1 >= kShortestRecordLine) {
        const std::string_view name{data + at, usual.name_end};
        // The 64 bytes from the line's start lie in the text.
        const int position = table.FindAttributeInText(name);
        if (position >= 0 && end - usual.colon > 2) {
          values.Set(position, {data + at + usual.colon + 2, end - usual.colon - 2});
          ++counted;
        } else if (position < 0) {
          ++counted;
          WriteUnknownRecord(into.messages, name);
        } else {
          // An empty value, which TakeStatusLine marks.
          const StatusLineParts parts{name, name, std::string_view{}};
          TakeStatusLine(parts, table, values, into.messages, counted);
        }
      }
      at += usual.feed + 1;
      continue;
    }
    const std::size_t next = TakeUnusualLine(text, at, into, counted);
    if (next == at) {
      break;
    }
    at = next;
  }
  into.status_lines += counted;
  return at;
}

struct NarrowLook {
  static SpaceMasks Masks(const char* bytes) { return SpaceMasks64(bytes); }
};

std::size_t TakeWholeLines(std::string_view text, const WholeLines& into) {
  return TakeWholeLinesWith<NarrowLook>(text, into);
}

#if defined(HALVECOTE_WIDE_MASKS)
struct WideLook {
  [[gnu::target("avx2")]] static SpaceMasks Masks(const char* bytes) {
    return SpaceMasks64Wide(bytes);
  }
};

// The same loop compiled for AVX2 and BMI2, everything it calls within it but the unusual
// lines' way.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] std::size_t TakeWholeLinesWide(
    std::string_view text, const WholeLines& into) {
  return TakeWholeLinesWith<WideLook>(text, into);
}
#endif

}  // namespace

std::optional<std::size_t> ReadStatusFile(ByteSource& in, AttributeTable& table,
                                          MessageLog& messages, const ReadLimits& limits,
                                          PassedLimit* passed) {
  LineReader lines(in, limits);
  std::size_t status_lines = 0;
  LatestValues values;
  TextLine line;
  bool too_long = false;
  const WholeLines whole{limits.longest_piece, table, values, messages, status_lines, too_long};
#if defined(HALVECOTE_WIDE_MASKS)
  // A dump of a few kilobytes is read before the processor would have answered.
  constexpr std::size_t kWideTextWorthAsking = std::size_t{16} * 1024;
  std::optional<bool> wide;
#endif
  for (;;) {
    // Nearly every line lies whole in what was read: those are cut straight from the buffer.
    // A line across the end of it, or the last one, comes from the line reader.
#if defined(HALVECOTE_WIDE_MASKS)
    if (!wide && lines.Buffered().size() >= kWideTextWorthAsking) {
      wide = HasWideMasks();
    }
    lines.Skip(wide.value_or(false) ? TakeWholeLinesWide(lines.Buffered(), whole)
                                    : TakeWholeLines(lines.Buffered(), whole));
#else
    lines.Skip(TakeWholeLines(lines.Buffered(), whole));
#endif
    if (too_long) {
      lines.MarkLineTooLong();
      break;
    }
    values.Store(table);
    if (!lines.Next(line)) {
      break;
    }
    if (line.length >= kShortestRecordLine) {
      TakeStatusLine(SplitStatusLine(line.text), table, values, messages, status_lines);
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

}  // namespace halvecote
