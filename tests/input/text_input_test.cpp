#include "input/text_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.hpp"
#include "platform/fake_io.hpp"
#include "platform/file_source.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// `utf8` as a UTF-16 file: its byte order mark, then the code units in that byte order.
std::string Utf16File(const std::string& utf8, bool big_endian) {
  const std::optional<std::u16string> units = Utf8ToUtf16(utf8);
  EXPECT_TRUE(units.has_value()) << "test text is no UTF-8";
  return std::string(big_endian ? kUtf16BigEndianMark : kUtf16LittleEndianMark) +
         test::Utf16Bytes(units.value_or(u""), big_endian);
}

struct Line {
  std::string text;
  std::size_t length;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << ::testing::PrintToString(line.text) << " (" << line.length << ")";
}

std::vector<Line> ReadLines(ByteSource& in) {
  LineReader reader(in);
  std::vector<Line> lines;
  TextLine line;
  while (reader.Next(line)) {
    lines.push_back({std::string(line.text), line.length});
  }
  return lines;
}

std::vector<Line> LinesOf(const std::string& file) {
  test::TextSource in(file);
  return ReadLines(in);
}

std::vector<std::string> TokensOf(const std::string& file) {
  test::TextSource in(file);
  TokenReader reader(in);
  std::vector<std::string> tokens;
  std::string token;
  while (reader.Next(token)) {
    tokens.push_back(token);
  }
  return tokens;
}

// A UTF-16 file reads as the same text in UTF-8 would: lines, their lengths (counted in UTF-8
// bytes) and tokens alike, in both byte orders and with either line end.
TEST(BlockInput, ReadsUtf16AsTheSameTextInUtf8) {
  const std::string text =
      "Name      : \xC3\xA9t\xC3\xA9 \xCE\xA9\n"  // two-byte characters
      "Shield    : \xF0\x9F\x9B\xA1 on\n"         // a surrogate pair
      "\xEF\xBB\xBF"                              // a mark inside is data
      "Short : \xE2\x82\xAC\n"                    // 9 characters, 11 bytes
      "\n"
      "Last      : \x1A no line end";
  std::string crlf;
  for (const char c : text) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  for (const std::string& utf8 : {text, crlf}) {
    const std::vector<Line> lines = LinesOf(utf8);
    const std::vector<std::string> tokens = TokensOf(utf8);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[2], (Line{"\xEF\xBB\xBFShort : \xE2\x82\xAC", 15}));
    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE(std::string(big_endian ? "big endian" : "little endian") +
                   (utf8 == crlf ? ", CR LF" : ", LF"));
      const std::string utf16 = Utf16File(utf8, big_endian);
      EXPECT_EQ(LinesOf(utf16), lines);
      EXPECT_EQ(TokensOf(utf16), tokens);
      // After the UTF-16 mark, the text may start with the UTF-8 one, skipped as in UTF-8.
      EXPECT_EQ(LinesOf(Utf16File("\xEF\xBB\xBF" + utf8, big_endian)), lines);
    }
  }
}

TEST(BlockInput, DecodesWhatUtf16LeavesUnfinished) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<Line> lines;
  };
  using std::string_literals::operator""s;
  const Case cases[] = {
      {"only the mark, little endian", "\xFF\xFE", {}},
      {"only the mark, big endian", "\xFE\xFF", {}},
      {"an odd last byte",
       "\xFF\xFE"
       "a\0b\0c"s,
       {{"ab" + kFffd, 5}}},
      {"a lone high surrogate before the line end",
       "\xFF\xFE"
       "a\0\x3D\xD8\n\0"s,
       {{"a" + kFffd, 5}}},
      {"a lone low surrogate at the end", "\xFE\xFF\0a\xDE\0"s, {{"a" + kFffd, 4}}},
      {"an odd last byte in a later block",
       Utf16File(std::string(kReadBlockSize, 'a'), false) + "c",
       {{std::string(kReadBlockSize, 'a') + kFffd, kReadBlockSize + 3}}},
      {"NUL characters are data", "\xFF\xFE\0\0\n\0"s, {{"\0"s, 2}}},
      // Only a mark at the very start makes a file UTF-16.
      {"a mark after the first byte is data", " \xFF\xFE\n", {{" \xFF\xFE", 4}}},
      {"half a mark is data", "\xFF", {{"\xFF", 1}}},
      {"a UTF-8 mark is not taken for UTF-16", "\xEF\xBB\xBF\xFF\xFE", {{"\xFF\xFE", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LinesOf(c.file), c.lines);
  }
}

std::string Repeat(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

// The file is decoded a block at a time: text that straddles two blocks reads as if whole.
TEST(BlockInput, JoinsUtf16TextAcrossBlocks) {
  // Code units in front of the mark's two bytes that fill the first block up to `from_end`
  // bytes before its end.
  auto padding = [](std::size_t from_end) {
    return std::string((kReadBlockSize - 2 - from_end) / 2, 'p');
  };
  const std::string pair = "\xF0\x9F\x9B\xA1";  // U+1F6E1, two code units
  struct Case {
    const char* label;
    std::string text;  // UTF-8, written as UTF-16 little endian
  };
  const Case cases[] = {
      {"a surrogate pair split between the blocks", padding(2) + pair + "\n"},
      {"a surrogate pair that ends the first block", padding(4) + pair + "\n"},
      {"CR at the end of a block, LF at the start of the next", padding(2) + "\r\nnext\r\n"},
      // The buffer has to grow, more than once, for a line of several blocks.
      {"a line longer than three blocks", "x" + std::string(kReadBlockSize * 2, 'y') + pair +
                                              Repeat("\xC3\xA9", kReadBlockSize) + "\r\nz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Line> lines = LinesOf(Utf16File(c.text, false));
    EXPECT_EQ(lines, LinesOf(c.text));
    EXPECT_FALSE(lines.empty());
  }
}

struct Token {
  std::string text;
  std::size_t line;
  bool operator==(const Token&) const = default;
};

void PrintTo(const Token& token, std::ostream* out) {
  *out << ::testing::PrintToString(token.text) << " on line " << token.line;
}

std::vector<Token> TokensWithLinesOf(const std::string& file) {
  test::TextSource in(file);
  TokenReader reader(in);
  std::vector<Token> tokens;
  std::string token;
  while (reader.Next(token)) {
    tokens.push_back({token, reader.line()});
  }
  return tokens;
}

// A file shorter than a block is read with one read of its size, as its status gives it: the
// text must come out whole at every size around that limit, in UTF-8 and UTF-16.
TEST(LineReader, ReadsARealFileWholeWhateverItsSize) {
  const test::ScopedTempDir dir;
  for (const std::size_t size : {0, 1, 2, 100, 65535, 65536, 65537, 200000}) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
      text += "Line " + std::to_string(i) + " : value\n";
    }
    text.resize(size);
    for (const bool utf16 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, UTF-16 " << utf16);
      const std::string file = utf16 ? Utf16File(text, false) : text;
      FileSource in(dir.Stage("file.txt", file));
      ASSERT_TRUE(in.is_open());
      in.Status();  // as the check does before reading, which sizes the first read
      EXPECT_EQ(ReadLines(in), LinesOf(file));
      EXPECT_FALSE(in.failed());
    }
  }
}

// Lines are counted by their line feeds alone, wherever the whitespace holding them falls
// among the blocks, so a report names the line an editor shows.
TEST(TokenReader, CountsTheLinesTokensStandOn) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<Token> tokens;
  };
  const std::string long_token(kReadBlockSize + 10, 'x');
  const Case cases[] = {
      {"one line", "a b", {{"a", 1}, {"b", 1}}},
      {"blank lines and a leading feed", "\na\n\n\nb\n", {{"a", 2}, {"b", 5}}},
      {"CR LF counts once", "a\r\nb\r\n\r\nc", {{"a", 1}, {"b", 2}, {"c", 4}}},
      {"CR alone ends no line", "a\rb\r\rc", {{"a", 1}, {"b", 1}, {"c", 1}}},
      {"other whitespace ends no line", "a\t\v\fb", {{"a", 1}, {"b", 1}}},
      {"a UTF-8 mark before the first line", "\xEF\xBB\xBF\n a", {{"a", 2}}},
      {"feeds in whitespace longer than a block",
       "a" + Repeat(" \n", kReadBlockSize) + "b",
       {{"a", 1}, {"b", kReadBlockSize + 1}}},
      {"a token longer than a block", "\n" + long_token + "\nz", {{long_token, 2}, {"z", 3}}},
      {"feeds after the last token", "a\n\n\n", {{"a", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TokensWithLinesOf(c.file), c.tokens);
    for (const bool big_endian : {false, true}) {
      EXPECT_EQ(TokensWithLinesOf(Utf16File(c.file, big_endian)), c.tokens);
    }
  }
}

// What a reader gave before it stopped, and why it stopped.
template <typename Piece>
struct Reading {
  std::vector<Piece> pieces;
  PassedLimit passed = PassedLimit::kNone;
  bool operator==(const Reading&) const = default;
};

void PrintTo(PassedLimit passed, std::ostream* out) {
  *out << (passed == PassedLimit::kNone    ? "no limit passed"
           : passed == PassedLimit::kPiece ? "a piece too long"
                                           : "a file too large");
}

template <typename Piece>
void PrintTo(const Reading<Piece>& reading, std::ostream* out) {
  *out << ::testing::PrintToString(reading.pieces) << ", ";
  PrintTo(reading.passed, out);
}

Reading<Line> LinesWithin(const std::string& file, const ReadLimits& limits) {
  test::TextSource in(file);
  LineReader reader(in, limits);
  Reading<Line> reading;
  TextLine line;
  while (reader.Next(line)) {
    reading.pieces.push_back({std::string(line.text), line.length});
  }
  reading.passed = reader.passed();
  return reading;
}

Reading<std::string> TokensWithin(const std::string& file, const ReadLimits& limits) {
  test::TextSource in(file);
  TokenReader reader(in, limits);
  Reading<std::string> reading;
  std::string token;
  while (reader.Next(token)) {
    reading.pieces.push_back(token);
  }
  reading.passed = reader.passed();
  return reading;
}

constexpr std::uint64_t kAnyFile = std::uint64_t{1} << 40;

// A line is measured as the status file's rules count it: its line feed counted, a dropped
// carriage return and a byte order mark not, UTF-16 as converted; the longest may be as long
// as the limit, and the lines before a longer one are given.
TEST(LineReader, StopsAtALineLongerThanTheLimit) {
  struct Case {
    const char* label;
    std::string file;
    Reading<Line> expected;
    ReadLimits limits = {16, kAnyFile};
  };
  const std::string x14(14, 'x');
  const std::string x15(15, 'x');
  const std::string x16(16, 'x');
  const std::string euro = "\xE2\x82\xAC";
  const std::string euros = euro + euro + euro + euro + euro;  // 15 bytes of UTF-8
  const std::string block_line(kReadBlockSize + 4, 'b');
  const ReadLimits past_a_block{kReadBlockSize + 5, kAnyFile};
  const Case cases[] = {
      {"a line as long as the limit, its feed counted",
       "a\n" + x15 + "\nb\n",
       {{{"a", 2}, {x15, 16}, {"b", 2}}}},
      {"a line one byte longer", "a\n" + x16 + "\nb\n", {{{"a", 2}}, PassedLimit::kPiece}},
      {"a last line as long as the limit", "a\n" + x16, {{{"a", 2}, {x16, 16}}}},
      {"a last line one byte longer", "a\n" + x16 + "x", {{{"a", 2}}, PassedLimit::kPiece}},
      {"a dropped carriage return is not counted", x15 + "\r\n", {{{x15, 16}}}},
      {"nor is that of a last line", x16 + "\r", {{{x16, 16}}}},
      {"a carriage return that stays is counted", x14 + "\r\r\n", {{{x14 + "\r", 16}}}},
      {"and can make a line too long", x15 + "\r\r\n", {{}, PassedLimit::kPiece}},
      {"a byte order mark is not counted", "\xEF\xBB\xBF" + x15 + "\n", {{{x15, 16}}}},
      {"UTF-16 is measured as converted", Utf16File(x15 + "\n", false), {{{x15, 16}}}},
      {"three-byte characters from two-byte units", Utf16File(euros + "\n", true), {{{euros, 16}}}},
      {"one converted byte too many", Utf16File(euros + "x\n", false), {{}, PassedLimit::kPiece}},
      {"a line past a block as long as the limit",
       block_line + "\nz",
       {{{block_line, kReadBlockSize + 5}, {"z", 1}}},
       past_a_block},
      {"a line past a block one byte longer",
       block_line + "b\nz",
       {{}, PassedLimit::kPiece},
       past_a_block},
      {"a line that never ends",
       std::string(3 * kReadBlockSize, 'n'),
       {{}, PassedLimit::kPiece},
       past_a_block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LinesWithin(c.file, c.limits), c.expected);
  }
}

// A token may be as long as the limit; whitespace, however long, is no token.
TEST(TokenReader, StopsAtATokenLongerThanTheLimit) {
  struct Case {
    const char* label;
    std::string file;
    Reading<std::string> expected;
    ReadLimits limits = {8, kAnyFile};
  };
  const std::string euro = "\xE2\x82\xAC";
  const std::string block_token(kReadBlockSize + 3, 't');
  const ReadLimits past_a_block{kReadBlockSize + 3, kAnyFile};
  const Case cases[] = {
      {"a token as long as the limit", "ab 12345678\nc", {{"ab", "12345678", "c"}}},
      {"a token one byte longer", "ab 123456789\nc", {{"ab"}, PassedLimit::kPiece}},
      {"a last token as long as the limit", "ab 12345678", {{"ab", "12345678"}}},
      {"a last token one byte longer", "ab 123456789", {{"ab"}, PassedLimit::kPiece}},
      {"whitespace is not counted", "a" + std::string(100, ' ') + "\r\n\tb", {{"a", "b"}}},
      {"UTF-16 is measured as converted",
       Utf16File(euro + euro + "ab x", false),
       {{euro + euro + "ab", "x"}}},
      {"one converted byte too many",
       Utf16File(euro + euro + euro + " x", true),
       {{}, PassedLimit::kPiece}},
      {"a token past a block as long as the limit",
       " " + block_token + " z",
       {{block_token, "z"}},
       past_a_block},
      {"a token past a block one byte longer",
       " " + block_token + "t z",
       {{}, PassedLimit::kPiece},
       past_a_block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TokensWithin(c.file, c.limits), c.expected);
  }
}

// A file is measured by its bytes as stored, UTF-16 ones before conversion; past the limit
// it gives nothing of the block that passed it.
TEST(BlockInput, StopsAtAFileLargerThanTheLimit) {
  struct Case {
    const char* label;
    std::string file;
    Reading<std::string> tokens;
    Reading<Line> lines;
  };
  const ReadLimits limits{1 << 20, 32};
  const std::string lines32 = "line 01\nline 02\nline 03\nline 04\n";
  const std::string x16(16, 'x');
  const Case cases[] = {
      {"a file as large as the limit",
       lines32,
       {{"line", "01", "line", "02", "line", "03", "line", "04"}},
       {{{"line 01", 8}, {"line 02", 8}, {"line 03", 8}, {"line 04", 8}}}},
      {"one byte larger", lines32 + "\n", {{}, PassedLimit::kFile}, {{}, PassedLimit::kFile}},
      {"UTF-16 counts its units' bytes",
       Utf16File(x16, false),
       {{}, PassedLimit::kFile},
       {{}, PassedLimit::kFile}},
      {"whitespace counts too",
       std::string(33, ' '),
       {{}, PassedLimit::kFile},
       {{}, PassedLimit::kFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TokensWithin(c.file, limits), c.tokens);
    EXPECT_EQ(LinesWithin(c.file, limits), c.lines);
  }
}

// A source that says it is a regular file of `size` bytes, holding `text`, and counts what is
// read of it.
class SizedSource final : public ByteSource {
 public:
  SizedSource(std::string_view text, std::int64_t size) : text_(text), size_(size) {}

  bool is_open() const override { return true; }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), count);
    text_.remove_prefix(count);
    bytes_read += count;
    return count;
  }
  std::size_t bytes_read = 0;

 private:
  std::optional<platform::FileStatus> LookUpStatus() override {
    return platform::FileStatus{size_, 0, true};
  }

  std::string_view text_;
  std::int64_t size_;
};

// A file whose size is known to pass the limit is not read at all, so a file of many
// gigabytes costs no time; a size within it is only a hint, and the bytes themselves count.
TEST(BlockInput, DoesNotReadAFileKnownToBeTooLarge) {
  struct Case {
    const char* label;
    std::int64_t size;
    std::string text;
    Reading<std::string> tokens;
    std::size_t bytes_read;
  };
  const Case cases[] = {
      {"known to be too large", 33, "a b", {{}, PassedLimit::kFile}, 0},
      {"known to fit", 32, "a b", {{"a", "b"}}, 3},
      {"grown past the limit since", 3, std::string(40, 'a'), {{}, PassedLimit::kFile}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SizedSource in(c.text, c.size);
    in.Status();
    TokenReader reader(in, {8, 32});
    Reading<std::string> reading;
    std::string token;
    while (reader.Next(token)) {
      reading.pieces.push_back(token);
    }
    reading.passed = reader.passed();
    EXPECT_EQ(reading, c.tokens);
    EXPECT_EQ(in.bytes_read, c.bytes_read);
  }
}

// The reasons name the limits in the largest binary unit that divides them.
TEST(PassedLimitText, NamesTheLimitPassed) {
  struct Case {
    PassedLimit passed;
    ReadLimits limits;
    std::string text;
  };
  const Case cases[] = {
      {PassedLimit::kPiece, {}, "a line longer than 1 MiB"},
      {PassedLimit::kFile, {}, "larger than 1 GiB"},
      {PassedLimit::kPiece, {3 << 10, 0}, "a line longer than 3 KiB"},
      {PassedLimit::kPiece, {1025, 0}, "a line longer than 1025 bytes"},
      {PassedLimit::kPiece, {1, 0}, "a line longer than 1 byte"},
      {PassedLimit::kFile, {0, std::uint64_t{5} << 30}, "larger than 5 GiB"},
      {PassedLimit::kFile, {0, std::uint64_t{3} << 19}, "larger than 1536 KiB"},
      {PassedLimit::kNone, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PassedLimitText(c.passed, c.limits, "line"), c.text);
  }
}

}  // namespace
}  // namespace halvecote
