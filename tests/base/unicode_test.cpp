#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "test_util.hpp"

namespace halvecote {
namespace {

// Texts that convert both ways; the UTF-8 side is written as bytes, so it does not depend on
// how the compiler encodes its literals.
TEST(Unicode, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    const char* label;
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII, NUL included", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      // The largest code point of each UTF-8 length, and the smallest.
      {"two bytes", u"\u0080\u00E9\u07FF", "\xC2\x80\xC3\xA9\xDF\xBF"},
      {"three bytes", u"\u0800\u03A9\uFFFF", "\xE0\xA0\x80\xCE\xA9\xEF\xBF\xBF"},
      {"a byte order mark is a character", u"\uFEFF", "\xEF\xBB\xBF"},
      {"four bytes: surrogate pairs", u"\U00010000\U0001F6E1\U0010FFFF",
       "\xF0\x90\x80\x80\xF0\x9F\x9B\xA1\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {"a high surrogate at the end", u"a\xD83D", "a" + kFffd},
      {"a high surrogate before a letter", u"\xD83Dz", kFffd + "z"},
      {"a low surrogate alone", u"\xDE00z", kFffd + "z"},
      {"low before high", u"\xDE00\xD83D", kFffd + kFffd},
      {"two highs, then a low: the second pairs", u"\xD83D\xD83D\xDE00",
       kFffd + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

// A name that is no UTF-8 names no file on Windows, so the conversion must refuse it rather
// than guess.
TEST(Unicode, RejectsInvalidUtf8) {
  const char* const invalid[] = {
      "\x80",                  // a continuation byte without a lead
      "\xC3",                  // a lead byte cut short
      "\xC3(",                 // a lead byte followed by no continuation
      "\xC0\x80",              // an overlong NUL
      "\xE0\x80\xAF",          // an overlong '/'
      "\xF0\x82\x82\xAC",      // an overlong three-byte character
      "\xED\xA0\x80",          // a surrogate encoded on its own
      "\xF4\x90\x80\x80",      // beyond U+10FFFF
      "\xF8\x88\x80\x80\x80",  // a five-byte form
      "\xFF",
      "ok\xE2\x82",  // valid text, then a character cut short
  };
  for (const char* text : invalid) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    EXPECT_EQ(Utf8ToUtf16(text), std::nullopt);
  }
}

// Label values and other texts that must be UTF-8 keep every valid character and lose each
// broken sequence to one U+FFFD, as other decoders count them, so a repaired name reads the
// same wherever it is shown.
TEST(Unicode, ValidUtf8ReplacesEachBrokenSequenceOnce) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string text;
    std::string valid;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"valid text of every length stays", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA1",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA1"},
      {"NUL and a replacement character already there stay", std::string("a\0", 2) + kFffd,
       std::string("a\0", 2) + kFffd},
      {"a stray continuation byte", "a\x80z", "a" + kFffd + "z"},
      {"two stray continuation bytes are two", "\x80\xBF", kFffd + kFffd},
      {"a lead byte at the end", "ok\xC3", "ok" + kFffd},
      {"a three-byte character cut short is one", "ok\xE2\x82", "ok" + kFffd},
      {"a four-byte character cut short before a letter", "\xF0\x9F\x9Bz", kFffd + "z"},
      {"a lead byte before a new character", "\xC3\xC3\xA9", kFffd + "\xC3\xA9"},
      {"an overlong NUL is two", "\xC0\x80", kFffd + kFffd},
      {"an overlong '/' is three", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"a surrogate on its own is three", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"beyond U+10FFFF is four", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"the largest code point stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"0xFF and 0xFE", "\xFF\xFE", kFffd + kFffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
    // What it gives is always text the strict conversion takes.
    EXPECT_NE(Utf8ToUtf16(ValidUtf8(c.text)), std::nullopt);
  }
}

std::string DecodeInPieces(const std::string& bytes, bool big_endian, std::size_t cut) {
  Utf16Decoder decoder(big_endian);
  std::string out;
  decoder.Decode(std::string_view(bytes).substr(0, cut), out);
  decoder.Decode(std::string_view(bytes).substr(cut), out);
  decoder.Finish(out);
  return out;
}

// A file is decoded block by block: wherever a block ends, in the middle of a code unit or
// between the two halves of a pair, the text is the one the whole file gives.
// A text past its limit loses whole characters only, and the "..." that says so fits within
// the limit.
TEST(Unicode, CutUtf8EndsAtACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string cut;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc..."},
      {"ab\xC3\xA9"
       "defg",
       6, "ab..."},  // the cut would fall inside the é
      {"a\xC3\xA9\xC3\xA9"
       "xyz",
       6, "a\xC3\xA9..."},                     // it falls after one
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "..."},  // nothing whole fits before "..."
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.limit));
    const std::string cut = CutUtf8(c.text, c.limit);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(cut.size(), c.limit);
  }
}

TEST(Utf16Decoder, GivesTheSameTextWhereverTheInputIsCut) {
  const std::u16string text = u"Name : \u00E9t\u00E9 \U0001F6E1\xD83D!\xDE00\r\n";
  const std::string expected = Utf16ToUtf8(text);
  for (const bool big_endian : {false, true}) {
    const std::string bytes = test::Utf16Bytes(text, big_endian);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(big_endian ? "big" : "little") + " endian, cut at " +
                   std::to_string(cut));
      EXPECT_EQ(DecodeInPieces(bytes, big_endian, cut), expected);
    }
  }
  // One byte at a time.
  Utf16Decoder decoder(false);
  std::string out;
  for (const char byte : test::Utf16Bytes(text, false)) {
    decoder.Decode(std::string_view(&byte, 1), out);
  }
  decoder.Finish(out);
  EXPECT_EQ(out, expected);
}

TEST(Utf16Decoder, EndsWhatTheInputLeftUnfinished) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::string bytes;  // little endian
    std::string text;
  };
  const Case cases[] = {
      {"an odd last byte", std::string("A\0B", 3), "A" + kFffd},
      {"a single byte", "A", kFffd},
      {"a high surrogate at the end", std::string("A\0\x3D\xD8", 4), "A" + kFffd},
      {"a high surrogate, then an odd byte", std::string("\x3D\xD8\x00", 3), kFffd + kFffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(DecodeInPieces(c.bytes, false, cut), c.text) << "cut at " << cut;
    }
  }
}

std::u16string DecodeUtf8InPieces(std::string_view bytes, std::size_t cut) {
  Utf8Decoder decoder;
  std::u16string out;
  decoder.Decode(bytes.substr(0, cut), out);
  decoder.Decode(bytes.substr(cut), out);
  decoder.Finish(out);
  return out;
}

// Text for the console goes to it as UTF-16: every character whole, each broken sequence as
// one U+FFFD as ValidUtf8 counts them, wherever the program's writes cut the text.
TEST(Utf8Decoder, ConvertsToUtf16WhereverTheTextIsCut) {
  struct Case {
    const char* label;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII and line ends", "Mode : On\r\n", u"Mode : On\r\n"},
      {"NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two bytes: \u00E9 and \u00FC", "Zo\xC3\xA9 \xC3\xBC", u"Zo\u00E9 \u00FC"},
      {"three bytes", "\xE2\x82\xAC\xEF\xBF\xBF", u"\u20AC\uFFFF"},
      {"four bytes: surrogate pairs", "\xF0\x9F\x9B\xA1\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       u"\U0001F6E1\U00010000\U0010FFFF"},
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"0xFF and 0xFE", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"a lead byte followed by no continuation", "\xC3(", u"\uFFFD("},
      {"an overlong NUL is two", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"a surrogate on its own is three", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF is four", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a four-byte character cut short before a letter", "\xF0\x9F\x9Bz", u"\uFFFDz"},
      {"a lead byte before a new character", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
      {"a character cut short at the end", "ok\xE2\x82", u"ok\uFFFD"},
      {"a lead byte at the end", "ok\xF0", u"ok\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same text as the strict conversion of the repaired text.
    EXPECT_EQ(Utf8ToUtf16(ValidUtf8(c.utf8)), c.utf16);
    for (std::size_t cut = 0; cut <= c.utf8.size(); ++cut) {
      EXPECT_EQ(DecodeUtf8InPieces(c.utf8, cut), c.utf16) << "cut at " << cut;
    }
    Utf8Decoder decoder;
    std::u16string out;
    for (const char byte : c.utf8) {
      decoder.Decode(std::string_view(&byte, 1), out);
    }
    decoder.Finish(out);
    EXPECT_EQ(out, c.utf16) << "a byte at a time";
  }
}

// A character that two writes split is held back, not shown as U+FFFD, until the next write
// completes or breaks it or the output ends.
TEST(Utf8Decoder, HoldsBackACharacterCutShort) {
  struct Case {
    const char* label;
    std::string first;
    std::u16string after_first;
    std::string second;
    std::u16string after_second;
    std::u16string after_finish;
  };
  const Case cases[] = {
      {"two bytes, one in each", "Zo\xC3", u"Zo", "\xAB!", u"Zo\u00EB!", u"Zo\u00EB!"},
      {"four bytes, one and three", "\xF0", u"", "\x9F\x9B\xA1", u"\U0001F6E1", u"\U0001F6E1"},
      {"four bytes, three and one", "a\xF0\x9F\x9B", u"a", "\xA1", u"a\U0001F6E1", u"a\U0001F6E1"},
      {"the next write breaks it", "a\xE2\x82", u"a", "z", u"a\uFFFDz", u"a\uFFFDz"},
      {"the next write cuts it short again", "\xF0", u"", "\x9F", u"", u"\uFFFD"},
      {"a broken sequence at the end is not held", "a\xC3(", u"a\uFFFD(", "", u"a\uFFFD(",
       u"a\uFFFD("},
      {"an empty write changes nothing", "\xC3", u"", "", u"", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Utf8Decoder decoder;
    std::u16string out;
    decoder.Decode(c.first, out);
    EXPECT_EQ(out, c.after_first);
    decoder.Decode(c.second, out);
    EXPECT_EQ(out, c.after_second);
    decoder.Finish(out);
    EXPECT_EQ(out, c.after_finish);
    // Finished, it holds nothing back.
    decoder.Finish(out);
    decoder.Decode("x", out);
    EXPECT_EQ(out, c.after_finish + u"x");
  }
}

}  // namespace
}  // namespace halvecote
