// Names from the files and the command line (paths, machine names, arguments) as the program
// writes them outside a report: in a fleet's headings, on standard error. A file name may hold
// any byte, and a line feed in it would start a line that looks like the program's own, an
// escape sequence would reach the terminal as a command; so those are written as text instead.
#pragma once

#include <string>
#include <string_view>

namespace halvecote {

// What a backslash of the text is written as.
enum class Backslash {
  kDoubled,  // as \\, so that every escape reads back as one byte alone
  kKept,     // as it is: on Windows it separates folders, and names hold no control bytes
};

// `text` with every byte that a terminal could act on written as an escape, all else as it is:
//   - line feed, carriage return and tab as \n, \r and \t;
//   - the other C0 controls and DEL as \xNN, two lower-case hex digits (ESC is \x1b);
//   - the C1 controls U+0080 to U+009F, which some terminals obey in UTF-8 too, as the
//     escapes of their two bytes (U+009B is \xc2\x9b);
//   - a byte that is no part of valid UTF-8 as \xNN, so that the result is always UTF-8;
//   - a backslash as `backslash` says.
// With Backslash::kDoubled, \\ reads back as one backslash and \n, \r, \t and \xNN as the byte
// they name, so two texts that differ are never shown alike. Valid UTF-8 without controls or
// backslashes comes back as it stands.
std::string ShownText(std::string_view text, Backslash backslash);

}  // namespace halvecote
