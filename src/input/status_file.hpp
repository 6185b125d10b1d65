// The status file: the product's current status, one attribute per line.
//
// Accepted layout:
//   1. UTF-8 text, with an optional byte order mark that is skipped and not counted, or UTF-16
//      text after its byte order mark, read as if converted to UTF-8 (see BlockInput): the
//      rules below count the bytes of the converted text.
//   2. Lines end at a line feed or at the end of the file; one carriage return directly
//      before that end is dropped (see LineReader). A line may be as long as the limits'
//      longest piece, so counted, and the file as large as their largest file (ReadLimits).
//   3. A line shorter than 10 bytes, its line feed counted, is skipped silently.
//   4. The name is the first run of bytes other than ' ' after any leading spaces (a tab
//      belongs to the name); a line of spaces only is skipped.
//   5. After the space that ends the name, the first ':' starts the separator; the value
//      begins two bytes after it (the byte between is normally a space) and runs to the end
//      of the line. Nothing there, or one byte only, makes an empty value.
// A value is stored in the first row of its name; an empty one also ignores the row, for
// good. A name that no row has prints "Unknown Record: <head>"; a line without a ':' after
// its name prints "Invalid Record: <head>", where <head> is the line up to the end of its
// name.
#pragma once

#include <cstddef>
#include <optional>

#include "base/attribute_table.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// Reads the lines of `in` into the rows of `table` and writes the messages above to
// `messages`. Returns how many status lines (a name, then a ':') the file held, whether or not
// a row has their names: none means the dump says nothing about the machine. Nothing when
// reading failed part way, or the file went past a limit, which `passed` (when given) then
// names; the table then holds the values of the lines read so far, and `messages` their
// messages, which the caller discards.
std::optional<std::size_t> ReadStatusFile(ByteSource& in, AttributeTable& table,
                                          MessageLog& messages, const ReadLimits& limits = {},
                                          PassedLimit* passed = nullptr);

}  // namespace halvecote
