#include "base/shown_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace halvecote {
namespace {

// Reads a text shown with doubled backslashes back as the header says, where every backslash
// begins an escape: the test that no two texts are shown alike.
std::string ReadBack(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      text.push_back(shown[i]);
      continue;
    }
    const char next = i + 1 < shown.size() ? shown[i + 1] : '\0';
    if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
      text.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\');
      ++i;
    } else if (next == 'x' && i + 3 < shown.size()) {
      text.push_back(static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      ADD_FAILURE() << "a backslash that begins no escape at " << i << " in " << shown;
    }
  }
  return text;
}

TEST(ShownText, WritesWhatATerminalWouldObeyAsText) {
  struct Case {
    const char* label;
    std::string text;
    std::string shown;
    std::optional<std::string> kept;  // with Backslash::kKept, when it differs
  };
  const Case cases[] = {
      // Plain names, in any script, stay as they are.
      {"empty", "", "", {}},
      {"plain", "dumps/WS-0001.txt", "dumps/WS-0001.txt", {}},
      {"UTF-8",
       "poste \xC3\xA9t\xC3\xA9 \xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "poste \xC3\xA9t\xC3\xA9 \xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       {}},
      {"tilde, the last printable ASCII", "~", "~", {}},
      {"U+00A0, the first after the C1 controls", "a\xC2\xA0z", "a\xC2\xA0z", {}},
      {"continuation bytes in the C1 range of a longer character",
       "\xC4\x80\xE2\x80\x9C",
       "\xC4\x80\xE2\x80\x9C",
       {}},
      // A line feed would start a line of its own; the other line controls too.
      {"line feed", "WS\nHALVECOTE OK", "WS\\nHALVECOTE OK", {}},
      {"carriage return", "WS\rHALVECOTE OK", "WS\\rHALVECOTE OK", {}},
      {"tab", "a\tb", "a\\tb", {}},
      {"line end at the end", "name\r\n", "name\\r\\n", {}},
      // Escape sequences and the other controls.
      {"ESC and a colour", "\x1b[31mred", "\\x1b[31mred", {}},
      {"a title set by OSC", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", {}},
      {"NUL", std::string("a\0b", 3), "a\\x00b", {}},
      {"the last C0 control", "\x1f", "\\x1f", {}},
      {"DEL", "\x7f", "\\x7f", {}},
      {"backspace over what was shown", "ok\b\b", "ok\\x08\\x08", {}},
      // The C1 controls, which some terminals obey in UTF-8: CSI is U+009B.
      {"U+0080", "\xC2\x80", "\\xc2\\x80", {}},
      {"CSI",
       "\xC2\x9B"
       "2J",
       "\\xc2\\x9b2J",
       {}},
      {"U+009F", "\xC2\x9F", "\\xc2\\x9f", {}},
      // Bytes that are no UTF-8, one escape each, what follows judged afresh.
      {"a stray 8-bit CSI",
       "\x9B"
       "2J",
       "\\x9b2J",
       {}},
      {"Latin-1", "caf\xE9", "caf\\xe9", {}},
      {"a lead byte cut short by a valid one",
       "\xC3"
       "A",
       "\\xc3A",
       {}},
      {"a sequence cut short at the end", "a\xE2\x82", "a\\xe2\\x82", {}},
      {"overlong", "\xC0\xAF", "\\xc0\\xaf", {}},
      {"overlong three bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf", {}},
      {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", {}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", {}},
      {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", {}},
      {"0xFF", "\xFF", "\\xff", {}},
      // A backslash: doubled, so that a name that reads like an escape is not shown as one;
      // kept in Windows paths, which name folders with it.
      {"a Windows path", "C:\\Halvecote\\new\\report.txt", "C:\\\\Halvecote\\\\new\\\\report.txt",
       "C:\\Halvecote\\new\\report.txt"},
      {"a name that reads like an escape", "a\\nb\\x1b", "a\\\\nb\\\\x1b", "a\\nb\\x1b"},
      {"two backslashes", "\\\\server", "\\\\\\\\server", "\\\\server"},
      {"a backslash before a line feed", "a\\\nb", "a\\\\\\nb", "a\\\\nb"},
      {"a backslash before a stray byte", "a\\\xFF", "a\\\\\\xff", "a\\\\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string shown = ShownText(c.text, Backslash::kDoubled);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ReadBack(shown), c.text);
    const std::string kept = ShownText(c.text, Backslash::kKept);
    EXPECT_EQ(kept, c.kept.value_or(c.shown));
    for (const std::string* text : {&shown, &kept}) {
      for (const char byte : *text) {
        const auto code = static_cast<unsigned char>(byte);
        EXPECT_FALSE(code < 0x20 || code == 0x7F) << "a control byte is left: " << int{code};
      }
    }
  }
}

}  // namespace
}  // namespace halvecote
