// The definition file: which attributes to check, how, and against what.
//
// Accepted layout:
//   1. An optional UTF-8 byte order mark, skipped.
//   2. Whitespace-separated tokens in groups of four, one group per row, line breaks
//      meaning nothing: name, type keyword (INT, STR, D_T, VER), desired value, ignore flag.
//   3. The flag is read like atoi (saturating); non-zero ignores the row.
//   4. A VER row's desired value names a reference version ("EngineVer", "ProductVer",
//      "SignatureVer", "NISEngineVer") and is replaced by it; any other text is kept as a
//      literal version.
// Rows fill slots 0, 1, 2, ... An unknown type keyword prints "Unsupported Type" and leaves
// an INT row. A 64th group prints "Too Many Records: <name>" and ends the reading; a last
// group of fewer than four tokens prints "Incomplete Record: <first token>" and is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/compliance_check.hpp"

namespace halvecote {

// The type of a keyword, compared exactly; nothing for an unknown keyword.
std::optional<ValueType> ParseValueType(std::string_view keyword);

// The reference version that a VER row's desired text names, or the text itself when it
// names none.
std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired);

}  // namespace halvecote
