// Which bytes of a block of text belong to a class, as bit masks: bit i stands for byte i.
// The readers look for the ends of their pieces this way, a block at a time, instead of a byte
// or a library call at a time: a dump of two million lines spends most of its reading here.
// With SSE2, which every x86-64 compiler offers, a block takes a few vector instructions;
// elsewhere a loop over its bytes gives the same masks. Every byte of the block must be
// readable (BlockInput's padding makes it so past the text): the caller masks off what lies
// beyond its text.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvecote {

// The bytes of 16 that the token reader cuts at.
struct TokenMasks {
  std::uint32_t space = 0;      // what the C library's isspace takes in the C locale
  std::uint32_t line_feed = 0;  // which the reader counts lines by
};

inline TokenMasks TokenMasks16(const char* bytes) {
  TokenMasks masks;
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // '\t' .. '\r' are 9 .. 13: below 5 once 9 is taken off, the lower bytes wrapping round.
  const __m128i shifted = _mm_sub_epi8(block, _mm_set1_epi8(9));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted);
  const __m128i space = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
  masks.space = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, space)));
  masks.line_feed =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
#else
  for (int i = 0; i < 16; ++i) {
    const char c = bytes[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      masks.space |= std::uint32_t{1} << i;
    }
    if (c == '\n') {
      masks.line_feed |= std::uint32_t{1} << i;
    }
  }
#endif
  return masks;
}

// The bytes of 16 that are `first` or `second` (or, when `other`, neither): the status reader
// goes through a line looking for the next of its cuts or the line feed.
inline std::uint32_t EitherMask16(const char* bytes, char first, char second, bool other = false) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i either = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(first)),
                                      _mm_cmpeq_epi8(block, _mm_set1_epi8(second)));
  const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(either));
  return other ? ~mask & 0xFFFF : mask;
#else
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    if ((bytes[i] == first || bytes[i] == second) != other) {
      mask |= std::uint32_t{1} << i;
    }
  }
  return mask;
#endif
}

}  // namespace halvecote
