// Which bytes of a block of text belong to a class, as bit masks: bit i stands for byte i.
// The readers look for the ends of their pieces this way, a block at a time, instead of a byte
// or a library call at a time: a dump of two million lines spends most of its reading here.
// With SSE2, which every x86-64 compiler offers, a block takes a few vector instructions;
// elsewhere a loop over its bytes gives the same masks. Every byte of the block must be
// readable (BlockInput's padding makes it so past the text): the caller masks off what lies
// beyond its text.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Most x86-64 processors have AVX2, which looks at 32 bytes in one instruction; the build
// may not assume it, so the code that uses it is compiled for it alone, and chosen when the
// processor has it (HasWideMasks).
#define HALVECOTE_WIDE_MASKS 1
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

// The spaces and the line feeds of 64 bytes: the status reader's one look at a whole line of
// the usual shape.
struct SpaceMasks {
  std::uint64_t space = 0;
  std::uint64_t line_feed = 0;
};

// SpaceMasks64 a byte at a time: what it does where SSE2 is missing, and what a test holds
// the vector code to.
inline SpaceMasks SpaceMasks64ByBytes(const char* bytes) {
  SpaceMasks masks;
  for (int i = 0; i < 64; ++i) {
    masks.space |= std::uint64_t{bytes[i] == ' '} << i;
    masks.line_feed |= std::uint64_t{bytes[i] == '\n'} << i;
  }
  return masks;
}

inline SpaceMasks SpaceMasks64(const char* bytes) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i line_feed = _mm_set1_epi8('\n');
  std::uint64_t spaces[4];
  std::uint64_t line_feeds[4];
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    // pmovmskb leaves the upper bits clear.
    spaces[part] = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, space)));
    line_feeds[part] =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
  }
  return {spaces[0] | spaces[1] << 16 | spaces[2] << 32 | spaces[3] << 48,
          line_feeds[0] | line_feeds[1] << 16 | line_feeds[2] << 32 | line_feeds[3] << 48};
#else
  return SpaceMasks64ByBytes(bytes);
#endif
}

#if defined(HALVECOTE_WIDE_MASKS)
// SpaceMasks64 with AVX2: half the instructions. Only for code compiled for AVX2 and run
// where HasWideMasks.
[[gnu::target("avx2")]] inline SpaceMasks SpaceMasks64Wide(const char* bytes) {
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  const auto low_space =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, space)));
  const auto high_space =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, space)));
  const auto low_feed =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, line_feed)));
  const auto high_feed =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, line_feed)));
  return {low_space | std::uint64_t{high_space} << 32, low_feed | std::uint64_t{high_feed} << 32};
}

// Whether this processor runs the code compiled for SpaceMasks64Wide, whose lines' cuts use
// BMI2 as well (and whether the system keeps the AVX registers). Asked once a process, by
// the first text large enough to gain from it. The compiler's __builtin_cpu_supports would
// link in a probe of the processor that runs at every start, and under a hypervisor each
// CPUID instruction it makes costs microseconds: more than a small check's whole reading.
bool HasWideMasks();
#endif

}  // namespace halvecote
