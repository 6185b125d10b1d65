// The value rules decide one row from its desired and actual texts: an integer maximum (INT),
// an exact text (STR) and a dotted version (VER). Each returns its result, with the reason when
// the row is not compliant, and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "base/numbers.hpp"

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

// The problems of a definition's texts, worded for the person who wrote them: what is wrong
// and what the rule makes of the text instead. Nothing when the rule reads the text exactly as
// it is written. They live beside the rules so that a problem is reported exactly when the
// rule reads a text otherwise than as written.

// A number the way ToInt reads it: an optional sign and digits within the signed 32-bit range
// and nothing else reads as written; anything else either reads as its leading number or as
// no number at all, which fails every check of the row (INT maximum, D_T days).
std::optional<std::string> WholeNumberProblem(std::string_view text);
// The same of `text` whose number `number` is, as ReadLeadingNumber read it, for a caller that
// needs the number too.
std::optional<std::string> WholeNumberProblem(std::string_view text, const LeadingNumber& number);

// INT: the desired maximum, as WholeNumberProblem.
std::optional<std::string> IntegerDesiredProblem(std::string_view desired);

// VER: a literal desired version reads as written when it is parts of digits, each within the
// signed 32-bit range, joined by single dots; anything else is compared as the parts that
// CompareVersion reads from it.
std::optional<std::string> VersionDesiredProblem(std::string_view desired);

// The version CompareVersion reads from a text, written with single dots: "1.2" for "1..2b",
// "0" for a text with no part.
std::string VersionAsRead(std::string_view text);

}  // namespace halvecote
