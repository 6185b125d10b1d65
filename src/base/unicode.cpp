#include "base/unicode.hpp"

#include <utility>

namespace halvecote {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Appends a code point as one code unit, or as a surrogate pair beyond U+FFFF.
void AppendUtf16Units(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

// Appends the UTF-8 text of `text` to `out`.
void AppendUtf16(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
}

// One step through UTF-8 text: the character at a position and its length in bytes, or, for a
// sequence that is no character, the length of its longest start that could still have been
// one (at least a byte). Replacing each such start with one U+FFFD is what other decoders do,
// so a repaired text reads the same everywhere.
struct Utf8Step {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
  bool cut_short = false;  // no character only because the text ends: a start of one so far
};

Utf8Step NextUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t code = 0;
  // The range of the second byte rules out overlong forms, surrogates and code points beyond
  // U+10FFFF before the rest is read.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) {
      return {0, k, false, true};
    }
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (next < low || next > high) {
      return {0, k, false};
    }
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length, true};
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16(out, text);
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    if (!step.valid) {
      return std::nullopt;
    }
    AppendUtf16Units(out, step.code);
    i += step.length;
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    if (step.valid) {
      out.append(text.substr(i, step.length));
    } else {
      AppendUtf8(out, kReplacement);
    }
    i += step.length;
  }
  return out;
}

std::string CutUtf8(std::string text, std::size_t limit) {
  constexpr std::string_view kCut = "...";
  if (text.size() <= limit) {
    return text;
  }
  std::size_t end = limit - kCut.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.resize(end);
  text.append(kCut);
  return text;
}

void Utf16Decoder::Decode(std::string_view bytes, std::string& out) {
  // units_ may start with a high surrogate held back from the previous piece.
  auto take_unit = [&](unsigned char first, unsigned char second) {
    units_ += big_endian_ ? static_cast<char16_t>((first << 8) | second)
                          : static_cast<char16_t>((second << 8) | first);
  };
  std::size_t at = 0;
  if (odd_byte_ && !bytes.empty()) {
    take_unit(*odd_byte_, static_cast<unsigned char>(bytes[0]));
    odd_byte_.reset();
    at = 1;
  }
  for (; at + 1 < bytes.size(); at += 2) {
    take_unit(static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]));
  }
  if (at < bytes.size()) {
    odd_byte_ = static_cast<unsigned char>(bytes[at]);
  }
  // A last high surrogate waits for the low one that may open the next piece.
  const bool hold = !units_.empty() && IsHighSurrogate(units_.back());
  AppendUtf16(out, std::u16string_view(units_).substr(0, units_.size() - (hold ? 1 : 0)));
  units_.erase(0, units_.size() - (hold ? 1 : 0));
}

void Utf16Decoder::Finish(std::string& out) {
  AppendUtf16(out, units_);
  units_.clear();
  if (odd_byte_) {
    AppendUtf8(out, kReplacement);
    odd_byte_.reset();
  }
}

void Utf8Decoder::Decode(std::string_view bytes, std::u16string& out) {
  // What was held back goes first; it is at most three bytes, but the piece is joined to it
  // whole, which costs little beside a write to the console.
  std::string joined;
  std::string_view text = bytes;
  if (!pending_.empty()) {
    joined = std::move(pending_);
    joined.append(bytes);
    text = joined;
    pending_.clear();
  }
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = NextUtf8(text, i);
    if (step.cut_short) {
      pending_.assign(text.substr(i));
      break;
    }
    AppendUtf16Units(out, step.valid ? step.code : kReplacement);
    i += step.length;
  }
}

void Utf8Decoder::Finish(std::u16string& out) {
  if (!pending_.empty()) {
    out += static_cast<char16_t>(kReplacement);
    pending_.clear();
  }
}

}  // namespace halvecote
