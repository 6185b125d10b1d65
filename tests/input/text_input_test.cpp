#include "input/text_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

}  // namespace
}  // namespace halvecote
