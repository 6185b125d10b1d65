// A file name matched against a shell pattern, as --include takes one: '*' any run of bytes,
// '?' any one byte, "[...]" one byte of a set ("[a-z]" a range, "[!...]" or "[^...]" any byte
// not in it, a ']' first stands for itself); every other byte stands for itself. A '[' with no
// closing ']' is a byte like the others. The same on every system, which the systems' own
// matchers are not; bytes are compared as they are, or with ASCII letters of either case
// taken as one when `fold_case` (Windows names).
#pragma once

#include <string_view>

namespace halvecote {

bool MatchesNamePattern(std::string_view pattern, std::string_view name, bool fold_case);

}  // namespace halvecote
