/*
 * Table-driven tests of how a UTF-16 command line is split into arguments. Each row pairs a line
 * with the arguments it should give, and ExpectSplits passes the line through Split, which calls
 * the splitter and turns its output into UTF-8 for the comparison. The first argument follows a
 * different rule from the others, so rows about ordinary arguments start with a plain x and the
 * name's own rule has a separate test. The last test covers an exception to the usual reading of a
 * backslash before a quote.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.hpp"

namespace halvecote {
namespace {

// The arguments as UTF-8, which a failure prints readably.
std::vector<std::string> Split(std::u16string_view line) {
  std::vector<std::string> args;
  // The conversion stands between the splitter and the comparison, so the non-ASCII row checks
  // both: its expected value is spelled as UTF-8 bytes.
  for (const std::u16string& arg : platform::SplitCommandLine(line)) {
    args.push_back(Utf16ToUtf8(arg));
  }
  return args;
}

struct Case {
  const char* label;
  // Owned by the row, because Split only takes a view of it.
  std::u16string line;
  std::vector<std::string> args;  // the program's name first
};

void ExpectSplits(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Names the row in a failure. The check below does not stop the loop, so one run reports every
    // row that fails.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Split(c.line), c.args) << "line: " << Utf16ToUtf8(c.line);
  }
}

// The runtime's examples, as its documentation gives them, and its other rules.
TEST(SplitCommandLine, SplitsAsTheRuntimeDoes) {
  // Before a quote, backslashes pair up: an even run is halved and the quote opens or closes a
  // section, while an odd run leaves half, rounded down, and a literal quote. So a\\\"b gives one
  // backslash and a quote, and a\\\\"b c" gives two backslashes and a section holding the blank.
  // Rows with tabs or code points use ordinary literals, since a raw string would keep those
  // escapes as text.
  ExpectSplits({
      {"documented: quotes group", uR"(x "a b c" d e)", {"x", "a b c", "d", "e"}},
      {"documented: an escaped quote, and two backslashes before a closing quote",
       uR"(x "ab\"c" "\\" d)",
       {"x", R"(ab"c)", R"(\)", "d"}},
      {"documented: backslashes before no quote stand",
       uR"(x a\\\b d"e f"g h)",
       {"x", R"(a\\\b)", "de fg", "h"}},
      {"documented: an odd run before a quote", uR"(x a\\\"b c d)", {"x", R"(a\"b)", "c", "d"}},
      {"documented: an even run before a quote",
       uR"(x a\\\\"b c" d e)",
       {"x", R"(a\\b c)", "d", "e"}},
      {"two quotes in a quoted section: a quote, and the section closes",
       uR"(x a"b"" c d)",
       {"x", R"(ab")", "c", "d"}},
      {"two quotes in a quoted section, then a space", uR"(x "a""b c")", {"x", R"(a"b)", "c"}},
      {"two quotes outside a section: an empty argument", uR"(x "" "")", {"x", "", ""}},
      {"a quoted section inside an argument",
       uR"(x --data-dir="C:\My Policy" y)",
       {"x", R"(--data-dir=C:\My Policy)", "y"}},
      {"a section left open runs to the end", uR"(x "a b)", {"x", "a b"}},
      {"tabs and runs of blanks separate", u"x\t a  \tb \t", {"x", "a", "b"}},
      {"a network path",
       uR"(x \\server\share\Brenmoor.txt "\\server\a b")",
       {"x", R"(\\server\share\Brenmoor.txt)", R"(\\server\a b)"}},
      {"an escaped quote outside a section is a character, even before a space",
       uR"(x C:\dir\" "y z")",
       {"x", R"(C:\dir")", "y z"}},
      {"an escaped quote after a closed section", uR"(x "a"\" b)", {"x", R"(a")", "b"}},
      {"an escaped quote before another quote", uR"(x "a\"" b)", {"x", R"(a")", "b"}},
      {"an escaped quote inside a word", uR"(x "a\"b c")", {"x", R"(a"b c)"}},
      {"an even run before a closing quote is halved",
       uR"(x "C:\My Policy\\" y)",
       {"x", R"(C:\My Policy\)", "y"}},
      {"four before a closing quote", uR"(x "a\\\\")", {"x", R"(a\\)"}},
      {"non-ASCII text",
       u"x \"\u00E9t\u00E9 \U0001F6E1\"",
       {"x", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA1"}},
  });
}

// The program's name is a file's name: its quotes are dropped and nothing in it escapes.
TEST(SplitCommandLine, ReadsTheProgramsNameByItsOwnRule) {
  // A line with nothing in it still gives one argument, an empty name, so the list is not empty. A
  // closing quote ends the name even with no blank after it: "C:\a b"c d gives C:\a b, then c,
  // then d. Only a quote that opens the name is special; one further into an unquoted name stays.
  ExpectSplits({
      {"empty line", u"", {""}},
      {"the name alone", u"halvecote-check.exe", {"halvecote-check.exe"}},
      {"blanks after the name", u"x.exe \t ", {"x.exe"}},
      {"a quoted name with a space",
       uR"("C:\Program Files\x.exe" a)",
       {R"(C:\Program Files\x.exe)", "a"}},
      {"a quoted name ending in a backslash", uR"("C:\dir\" a)", {R"(C:\dir\)", "a"}},
      {"a name's closing quote ends it", uR"("C:\a b"c d)", {R"(C:\a b)", "c", "d"}},
      {"a quote in an unquoted name stays", uR"(a\"b c)", {R"(a\"b)", "c"}},
      {"an unclosed name", uR"("C:\a b)", {R"(C:\a b)"}},
      {"a tab after the name", u"x.exe\ta", {"x.exe", "a"}},
  });
}

// Inside a quoted section, an odd run of backslashes before a quote that ends the argument is
// a folder's trailing backslash: kept as written, and the section closes.
TEST(SplitCommandLine, KeepsATrailingBackslashBeforeTheClosingQuote) {
  // By the usual pairing, "a\\\" b would give one backslash and a literal quote, and the open
  // section would swallow the b. Here a blank follows the quote, so all three backslashes stay and
  // b is its own argument. The last three rows mark the limits: a letter or another quote after
  // the quote, or no open section, brings the usual escape back.
  ExpectSplits({
      {"before another option",
       uR"(x --data-dir="C:\My Policy\" --format=nagios)",
       {"x", R"(--data-dir=C:\My Policy\)", "--format=nagios"}},
      {"before a status file",
       uR"(x --data-dir="C:\My Policy\" "C:\My Policy\Brenmoor.txt")",
       {"x", R"(--data-dir=C:\My Policy\)", R"(C:\My Policy\Brenmoor.txt)"}},
      {"at the end of the line", uR"(x "C:\My Policy\")", {"x", R"(C:\My Policy\)"}},
      {"before a tab",
       u"x \"C:\\My Policy\\\"\t--report-newer",
       {"x", R"(C:\My Policy\)", "--report-newer"}},
      {"a quoted section in the middle of the argument",
       uR"(x --data-dir="C:\a b\" y)",
       {"x", R"(--data-dir=C:\a b\)", "y"}},
      {"three backslashes stay three", uR"(x "a\\\" b)", {"x", R"(a\\\)", "b"}},
      {"a network folder", uR"(x "\\server\my share\" y)", {"x", R"(\\server\my share\)", "y"}},
      // The exception needs the quote to end the argument and to close a section.
      {"not before a letter", uR"(x "a\"b" c)", {"x", R"(a"b)", "c"}},
      {"not before another quote", uR"(x "a\"" b)", {"x", R"(a")", "b"}},
      {"not outside a section", uR"(x a\" b)", {"x", R"(a")", "b"}},
  });
}

}  // namespace
}  // namespace halvecote
