// The status file: the product's current status, one attribute per line.
//
// Accepted layout:
//   1. An optional UTF-8 byte order mark, skipped and not counted.
//   2. Lines end at a line feed or at the end of the file; one carriage return directly
//      before that end is dropped (see LineReader). Lines have any length.
//   3. A line shorter than 10 bytes, its line feed counted, is skipped silently.
//   4. The name is the first run of bytes other than ' ' after any leading spaces (a tab
//      belongs to the name); a line of spaces only is skipped.
//   5. After the space that ends the name, the first ':' starts the separator; the value
//      begins two bytes after it (the byte between is normally a space) and runs to the end
//      of the line. Nothing there, or one byte only, makes an empty value.
// A value is stored in the first slot of its name; an empty one also ignores the row, for
// good. A name that no loaded row has prints "Unknown Record: <head>"; a line without a ':'
// after its name prints "Invalid Record: <head>", where <head> is the line up to the end of
// its name. A file that cannot be opened is not reported: every value stays empty.
#pragma once

#include <optional>
#include <string_view>

namespace halvecote {

struct StatusLineParts {
  std::string_view head;                  // the line from its first byte to the end of the name
  std::string_view name;                  // empty for a line of spaces only
  std::optional<std::string_view> value;  // nothing when no ':' follows the name
};

StatusLineParts SplitStatusLine(std::string_view line);

}  // namespace halvecote
