// Conversions between UTF-8, the program's text everywhere, and UTF-16, which Windows uses for
// file names, command lines and the console, and some Windows tools write files in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvecote {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16; nothing when `text` is no valid UTF-8 (a name that cannot be converted
// names no file).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// `text` with each sequence that is no UTF-8 replaced by U+FFFD: one for each longest start of
// a sequence that could have been a character, and one for each other stray byte. Valid text
// comes back as it stands.
std::string ValidUtf8(std::string_view text);

// `text` as it stands when it holds at most `limit` bytes; else cut to `limit` bytes with
// "..." at its end, the cut made at the start of a character, never inside one. `limit` is at
// least 3.
std::string CutUtf8(std::string text, std::size_t limit);

// UTF-16 bytes, in either byte order, to UTF-8, taken in pieces of any size: a file is read
// block by block, and a code unit or a surrogate pair may straddle two blocks. What a piece
// leaves unfinished is held back until the next piece or Finish decides it.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool big_endian) : big_endian_(big_endian) {}

  // Appends the text of `bytes` to `out`, holding back a last odd byte and a last high
  // surrogate, which the next piece may complete.
  void Decode(std::string_view bytes, std::string& out);
  // Appends what is still held back at the end of the input: an unpaired surrogate and an odd
  // last byte each become U+FFFD.
  void Finish(std::string& out);

 private:
  bool big_endian_;
  std::optional<unsigned char> odd_byte_;  // the first byte of a code unit still to come
  std::u16string units_;  // the code units of the piece being decoded; kept for its capacity
};

// UTF-8 bytes to UTF-16, taken in pieces of any size: text for the Windows console goes to it
// as UTF-16, and a character may straddle two of the program's writes. Each sequence that is
// no UTF-8 becomes U+FFFD, counted as ValidUtf8 counts them. A last sequence that the next
// piece may still complete is held back until the next piece or Finish decides it.
class Utf8Decoder {
 public:
  // Appends the text of `bytes` to `out`, holding back a character cut short at the end.
  void Decode(std::string_view bytes, std::u16string& out);
  // Appends what is still held back at the end of the text: a character cut short becomes
  // one U+FFFD.
  void Finish(std::u16string& out);

 private:
  std::string pending_;  // the start of a character cut short, at most three bytes
};

}  // namespace halvecote
