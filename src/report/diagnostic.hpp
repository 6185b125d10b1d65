// The one form of every line on standard error: "halvecote-check: <what>: <reason>", what
// being a file's path (or "standard output", "list of dumps", ...) and reason the system's
// words for what went wrong. Both are written through ShownName: a path may hold any byte, and
// a line feed or an escape sequence in it must not start a line of its own or reach the
// terminal.
#pragma once

#include <string>
#include <string_view>

#include "input/file_outcome.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason);

// For each policy file read whole, and each folder or link on its way, that others than the
// administrators may change (policy/policy_access.hpp), once: "halvecote-check: <path>: <who>
// may change it; to take that away: <command>". The report itself keeps standard output as it
// was; this line is for whoever reads the job's log, and must mend it.
void WriteWritablePolicy(TextOutput& err, const FileOutcome& definitions,
                         const FileOutcome& references);

// A name as standard error and a fleet's headings write it: ShownText with each backslash
// doubled, so that no two names look alike; on Windows, where a backslash separates folders and
// no file name holds a control byte, with backslashes as they are, so paths read as typed.
std::string ShownName(std::string_view name);

}  // namespace halvecote
