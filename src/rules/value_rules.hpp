// The value rules decide one row from its desired and actual texts: an integer maximum (INT),
// an exact text (STR) and a dotted version (VER). Each returns its result, with the reason when
// the row is not compliant, and changes nothing.
#pragma once

#include <string_view>

#include "base/attribute.hpp"

namespace halvecote {

// INT: the desired text is a maximum. The status value "4294967295" (an unsigned -1 that the
// product writes for "no limit") counts as 1000. A text that ToInt rejects, on either side,
// makes the row Older (kNotANumber): a check that could not be made is never a pass.
Verdict CompareInteger(std::string_view desired, std::string_view actual);

// STR: Compliant only when both texts have the same bytes.
Verdict CompareText(std::string_view desired, std::string_view actual);

// VER: dotted lists of numbers compared part by part, of any length and any number of parts;
// missing parts count as 0, empty parts (two dots in a row, a dot at either end) are skipped,
// a part counts by its leading digits. Older or Newer says which way the actual version
// differs from the desired one.
Verdict CompareVersion(std::string_view desired, std::string_view actual);

}  // namespace halvecote
