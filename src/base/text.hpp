// Comparing words of the policy as a person reads them: the case of ASCII letters aside, and
// within a slip of the keyboard. Bytes beyond ASCII compare exactly.
#pragma once

#include <string_view>

namespace halvecote {

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, the case of ASCII letters aside.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// Whether `text` lies within two edits (a character added, removed or changed, whatever its
// case) of `word`: a slip of the keyboard rather than another word.
bool WithinTwoEdits(std::string_view text, std::string_view word);

}  // namespace halvecote
