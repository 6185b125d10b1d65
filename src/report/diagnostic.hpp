// The one form of every line on standard error: "halvecote-check: <what>: <reason>", what
// being a file's path (or "standard output", "list of dumps", ...) and reason the system's
// words for what went wrong.
#pragma once

#include <string_view>

#include "platform/text_output.hpp"

namespace halvecote {

void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason);

}  // namespace halvecote
