// Conversions between UTF-8, the program's text everywhere, and UTF-16, which Windows uses for
// file names and command lines and some Windows tools write files in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvecote {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16; nothing when `text` is no valid UTF-8 (a name that cannot be converted
// names no file).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace halvecote
