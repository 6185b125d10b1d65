// The status reader on arbitrary bytes, over a fixed table of the example's names (one of
// them twice). Compared with a model of the documented layout: lines cut at line feeds, one
// carriage return before the end dropped, a leading byte order mark skipped, short lines
// skipped, the value being the rest of the line two bytes after the colon.
//
// The first byte chooses the encoding of the file (see Encoding); the reader must read the
// file as it reads the UTF-8 text it stands for. The second byte, when its top bit is set,
// puts a long line in front of the file, long enough that the reader's block boundary falls
// within the fuzzed bytes that follow.
//
// The file is read again at the edges of the limits: as long as its longest line and as large
// as it is, it reads whole; a byte less of either, and it passes that limit.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "base/unicode.hpp"
#include "fuzz_util.hpp"
#include "input/definition_file.hpp"
#include "input/status_file.hpp"
#include "input/text_input.hpp"
#include "platform/fake_io.hpp"
#include "platform/text_output.hpp"

namespace halvecote::fuzz {
namespace {

constexpr char kDefinitions[] =
    "ScannerEngineVersion VER EngineVer 0\n"
    "AgentPlatformVersion VER ProductVer 0\n"
    "ServiceRunning STR Yes 0\n"
    "RealTimeShield STR On 0\n"
    "RemovableMediaScan STR On 1\n"
    "PendingRestarts INT 0 0\n"
    "QuarantinedItems INT 10 0\n"
    "SkippedFileLimit INT 1000 0\n"
    "LastQuickScan D_T -3650 0\n"
    "LastBoot D_T -7 1\n"
    "RealTimeShield STR Off 0\n";

// What the reader keeps of each row.
struct Slot {
  std::string name;
  std::optional<std::string> actual;  // nothing until a line names the row
  bool ignore = false;
};

int FirstSlotNamed(const std::vector<Slot>& slots, const std::string& name) {
  for (std::size_t position = 0; position < slots.size(); ++position) {
    if (slots[position].name == name) {
      return static_cast<int>(position);
    }
  }
  return -1;
}

// Returns whether the line is a status line: a name, then a ':'.
bool ApplyLine(const std::string& line, std::vector<Slot>& slots, std::string& messages) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) {
    return false;
  }
  const std::size_t space = line.find(' ', start);
  const std::string head = line.substr(0, space);
  const std::size_t colon = space == std::string::npos ? space : line.find(':', space + 1);
  if (colon == std::string::npos) {
    messages += "Invalid Record: " + head + "\n";
    return false;
  }
  const int position = FirstSlotNamed(slots, head.substr(start));
  if (position < 0) {
    messages += "Unknown Record: " + head + "\n";
    return true;
  }
  const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
  slots[position].actual = value;
  if (value.empty()) {
    slots[position].ignore = true;
  }
  return true;
}

// The longest line of the text as the status rules measure it: its line feed counted, a
// dropped carriage return and a leading byte order mark not.
std::size_t LongestLine(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) {
    text.remove_prefix(kBom.size());
  }
  std::size_t longest = 0;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    longest = std::max(longest, line.size() + (feed == std::string_view::npos ? 0 : 1));
  }
  return longest;
}

// Returns how many status lines the text holds.
std::size_t Model(std::string_view text, std::vector<Slot>& slots, std::string& messages) {
  std::size_t status_lines = 0;
  if (text.substr(0, kBom.size()) == kBom) {
    text.remove_prefix(kBom.size());
  }
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string line(text.substr(0, feed));
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::size_t length = line.size() + (feed == std::string_view::npos ? 0 : 1);
    if (length >= 10 && ApplyLine(line, slots, messages)) {
      ++status_lines;
    }
  }
  return status_lines;
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  if (size < 2) {
    return 0;
  }
  const Encoding encoding = EncodingOf(data[0]);
  const bool utf8 = encoding == Encoding::kUtf8;
  // The padding line ends 1 to 128 characters before the end of the reader's first block. It
  // holds a long value rather than spaces, which would be scanned byte by byte.
  std::string padding;
  if ((data[1] & 0x80) != 0) {
    const std::size_t block_characters = utf8 ? kReadBlockSize : (kReadBlockSize - 2) / 2;
    padding = "PendingRestarts : ";
    padding.append(block_characters - (data[1] & 0x7F) - 2 - padding.size(), '7');
    padding += '\n';
  }
  EncodedFile input;
  if (utf8) {
    input = Encode(padding + std::string(Text(data + 2, size - 2)), encoding);
  } else {
    // The padding is ASCII: its UTF-16 units are those of its characters, whatever the mode.
    input = Encode(Text(data + 2, size - 2), encoding);
    const EncodedFile line =
        Encode(padding, IsBigEndian(encoding) ? Encoding::kUtf16Big : Encoding::kUtf16Little);
    input.file = line.file + input.file.substr(2);
    input.text = line.text + input.text;
  }
  const std::string& text = input.text;

  MessageLog messages;
  AttributeTable table;
  const ReferenceVersions references{"1.1.24090.11", "4.18.24090.11", "1.421.512.0", ""};
  test::TextSource definitions(kDefinitions);
  HALVECOTE_REQUIRE(LoadDefinitions(definitions, references, table, messages));
  HALVECOTE_REQUIRE(Joined(messages).empty());
  const AttributeTable loaded = table;

  std::vector<Slot> slots;
  slots.reserve(kMaxAttributes);
  for (const AttributeRecord& record : table.rows()) {
    slots.push_back({record.name, std::nullopt, record.ignore});
  }
  std::string expected_messages;
  const std::size_t status_lines = Model(text, slots, expected_messages);

  // The same text in UTF-8, read into a copy of the loaded table.
  AttributeTable from_utf8 = table;
  MessageLog utf8_messages;
  test::TextSource utf8_in(text);
  HALVECOTE_REQUIRE(ReadStatusFile(utf8_in, from_utf8, utf8_messages) == status_lines);

  test::TextSource in(input.file);
  // Text in memory never fails to read.
  HALVECOTE_REQUIRE(ReadStatusFile(in, table, messages) == status_lines);
  HALVECOTE_REQUIRE(Joined(messages) == Joined(utf8_messages));

  HALVECOTE_REQUIRE(Joined(messages) == expected_messages);
  HALVECOTE_REQUIRE(table.size() == static_cast<int>(slots.size()));
  for (int position = 0; position < table.size(); ++position) {
    const AttributeRecord& record = table[position];
    HALVECOTE_REQUIRE(record.actual == slots[position].actual);
    HALVECOTE_REQUIRE(record.ignored() == slots[position].ignore);
    HALVECOTE_REQUIRE(record.actual == from_utf8[position].actual);
    HALVECOTE_REQUIRE(record.emptied == from_utf8[position].emptied);
  }
  for (int position = table.size(); position < kMaxAttributes; ++position) {
    HALVECOTE_REQUIRE(!table[position].actual);
  }

  RequireLimitsAtTheirEdges(
      input.file, LongestLine(text), Joined(messages), true,
      [&](ByteSource& source, const ReadLimits& limits) {
        AttributeTable limited = loaded;
        MessageLog limited_messages;
        LimitedReading reading;
        reading.whole =
            ReadStatusFile(source, limited, limited_messages, limits, &reading.passed).has_value();
        reading.messages = Joined(limited_messages);
        return reading;
      });

  // The reader hands the decoder whole blocks of even size, so a code unit split between two
  // pieces never reaches it from a file; a pipe on another platform may cut anywhere. Pieces
  // of one, two and three bytes split units and surrogate pairs every way. Without the
  // padding line, so that this stays cheap.
  const std::string_view mark = std::string_view(input.file).substr(0, 2);
  if (padding.empty() && (mark == "\xFF\xFE" || mark == "\xFE\xFF")) {
    const bool big_endian = mark == "\xFE\xFF";
    const std::string_view units = std::string_view(input.file).substr(2);
    Utf16Decoder decoder(big_endian);
    std::string pieces;
    for (std::size_t at = 0, piece = 1; at < units.size(); at += piece, piece = piece % 3 + 1) {
      decoder.Decode(units.substr(at, piece), pieces);
    }
    decoder.Finish(pieces);
    HALVECOTE_REQUIRE(pieces == text);
    // The units whole, as Windows hands over names and command lines.
    if (units.size() % 2 == 0) {
      std::u16string whole;
      for (std::size_t at = 0; at < units.size(); at += 2) {
        const auto first = static_cast<unsigned char>(units[at]);
        const auto second = static_cast<unsigned char>(units[at + 1]);
        whole += static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
      }
      HALVECOTE_REQUIRE(Utf16ToUtf8(whole) == text);
    }
  }
  return 0;
}
