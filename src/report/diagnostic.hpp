// The one form of every line on standard error: "halvecote-check: <what>: <reason>", what
// being a file's path (or "standard output", "list of dumps", ...) and reason the system's
// words for what went wrong. Both are written through ShownName: a path may hold any byte, and
// a line feed or an escape sequence in it must not start a line of its own or reach the
// terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_output.hpp"

namespace halvecote {

void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason);

// A name as standard error and a fleet's headings write it: ShownText with each backslash
// doubled, so that no two names look alike; on Windows, where a backslash separates folders and
// no file name holds a control byte, with backslashes as they are, so paths read as typed.
std::string ShownName(std::string_view name);

}  // namespace halvecote
