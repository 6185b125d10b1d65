// The attribute table: up to kMaxAttributes rows in definition order, and a lookup from a name
// to the first row that has it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/attribute.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvecote {

class AttributeTable {
 public:
  AttributeTable() { index_.fill(kFree); }
  // A table copied or moved looks its names up in its own rows.
  AttributeTable(const AttributeTable& other)
      : records_(other.records_), size_(other.size_), index_(other.index_), texts_(other.texts_) {
    PointAtNames();
  }
  AttributeTable(AttributeTable&& other) noexcept
      : records_(std::move(other.records_)),
        size_(other.size_),
        index_(other.index_),
        texts_(other.texts_) {
    PointAtNames();
  }
  AttributeTable& operator=(const AttributeTable& other) {
    if (this != &other) {
      records_ = other.records_;
      size_ = other.size_;
      index_ = other.index_;
      texts_ = other.texts_;
      PointAtNames();
    }
    return *this;
  }
  AttributeTable& operator=(AttributeTable&& other) noexcept {
    if (this != &other) {
      records_ = std::move(other.records_);
      size_ = other.size_;
      index_ = other.index_;
      texts_ = other.texts_;
      PointAtNames();
    }
    return *this;
  }
  ~AttributeTable() = default;

  // Removes every row. Unlike assigning a new table, it builds no second table of rows on the
  // stack: a frame that holds one sends every call below it pages deeper.
  void Clear() {
    for (AttributeRecord& record : rows()) {
      record = AttributeRecord();
    }
    size_ = 0;
    index_.fill(kFree);
  }
  // Appends a row; false (and nothing changes) when the table is full.
  bool Add(AttributeRecord record) { return AddFindingEarlier(std::move(record)).has_value(); }
  // Appends a row as Add does, and says what the lookup found on the way: the position of the
  // row that already had its name (-1 for none). Nothing when the table is full.
  std::optional<int> AddFindingEarlier(AttributeRecord record);
  // Position of the first row whose name has exactly these bytes, or -1. Inline, as the status
  // reader looks up every line of a dump.
  int FindAttribute(std::string_view name) const {
    for (std::size_t probe = HashName(name);; probe = (probe + 1) & kMask) {
      const int position = index_[probe];
      if (position == kFree) {
        return -1;
      }
      const std::string_view candidate = names_[position];
      if (candidate.size() == name.size() &&
          SameBytes(candidate.data(), name.data(), name.size())) {
        return position;
      }
    }
  }

  // FindAttribute for a name that begins kNameText readable bytes, as a line in the status
  // reader's buffer does: a name no longer than that is compared in two vector steps.
  int FindAttributeInText(std::string_view name) const {
    if (name.size() > kNameText) {
      return FindAttribute(name);
    }
    for (std::size_t probe = HashName(name);; probe = (probe + 1) & kMask) {
      const int position = index_[probe];
      if (position == kFree) {
        return -1;
      }
      if (names_[position].size() == name.size() &&
          SameText(texts_[position], name.data(), name.size())) {
        return position;
      }
    }
  }
  static constexpr std::size_t kNameText = 32;

  int size() const { return size_; }
  bool full() const { return size_ == kMaxAttributes; }
  AttributeRecord& operator[](int position) { return records_[position]; }
  const AttributeRecord& operator[](int position) const { return records_[position]; }
  std::span<AttributeRecord> rows() { return {records_.data(), static_cast<std::size_t>(size_)}; }
  std::span<const AttributeRecord> rows() const {
    return {records_.data(), static_cast<std::size_t>(size_)};
  }

 private:
  static constexpr std::int16_t kFree = -1;
  // Open addressing needs a free entry to end every probe chain, and about four times the row
  // count keeps the chains short for the status reader's lookup of every line, most of all
  // for names that no row has, whose probe goes on to a free entry.
  static constexpr std::size_t kIndexSize = std::bit_ceil(std::size_t{4} * kMaxAttributes);
  static_assert(kIndexSize > kMaxAttributes, "a lookup of a missing name needs a free entry");
  static_assert(kMaxAttributes <= INT16_MAX, "positions are stored in 16 bits");
  static constexpr std::size_t kMask = kIndexSize - 1;
  static constexpr int kIndexBits = std::countr_zero(kIndexSize);

  // A name of up to kNameText bytes, and zeros after it.
  struct alignas(16) NameText {
    std::array<char, kNameText> bytes{};
  };

  // Whether the first `size` bytes of `text` are the name `stored`, of that size.
  static bool SameText(const NameText& stored, const char* text, std::size_t size) {
#if defined(__SSE2__)
    const auto* wanted = reinterpret_cast<const __m128i*>(stored.bytes.data());
    const auto* given = reinterpret_cast<const __m128i*>(text);
    const auto low = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(wanted), _mm_loadu_si128(given))));
    const auto high = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(wanted + 1), _mm_loadu_si128(given + 1))));
    // Only the name's own bytes count; what follows it in the text is anything.
    const std::uint64_t same = low | std::uint64_t{high} << 16;
    return (~same & ((std::uint64_t{1} << size) - 1)) == 0;
#else
    return std::memcmp(stored.bytes.data(), text, size) == 0;
#endif
  }

  void PointAtNames() {
    for (int position = 0; position < size_; ++position) {
      names_[position] = records_[position].name;
    }
  }
  // Two multiplies whatever the length: the first and the last eight bytes, and the length.
  // Names that differ only in between collide, which costs a comparison more, never a wrong
  // row: FindAttribute compares whole names, and the table holds at most kMaxAttributes.
  static std::uint64_t HashName(std::string_view name) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15U;
    const char* const bytes = name.data();
    const std::size_t size = name.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= sizeof(std::uint64_t)) {
      first = Load<std::uint64_t>(bytes);
      last = Load<std::uint64_t>(bytes + size - sizeof(std::uint64_t));
    } else {
      for (std::size_t i = 0; i < size; ++i) {
        first |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      }
    }
    // The index takes the top bits of the last multiply, which every bit below feeds.
    return ((first + size) * kMultiplier ^ last) * kMultiplier >> (64 - kIndexBits);
  }
  // memcmp(...) == 0 of two names, inline for the lengths that names have: a call costs as
  // much as the comparison. Words that overlap in the middle are compared twice.
  static bool SameBytes(const char* left, const char* right, std::size_t size) {
    using Word = std::uint64_t;
    constexpr std::size_t kWord = sizeof(Word);
    if (size < kWord || size > 4 * kWord) {
      return std::memcmp(left, right, size) == 0;
    }
    const auto differs = [&](std::size_t at) {
      return Load<Word>(left + at) ^ Load<Word>(right + at);
    };
    const std::size_t last = size - kWord;
    Word differ = differs(0) | differs(last);
    if (size > 2 * kWord) {
      differ |= differs(kWord) | differs(last - kWord);
    }
    return differ == 0;
  }
  template <typename Word>
  static Word Load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  std::array<AttributeRecord, kMaxAttributes> records_;
  // Each row's name, where the lookup finds it without the rest of the row.
  std::array<std::string_view, kMaxAttributes> names_{};
  int size_ = 0;
  std::array<std::int16_t, kIndexSize> index_;  // position of a name's first row, or kFree
  // The same names, each that fits, in a block of its own for FindAttributeInText.
  std::array<NameText, kMaxAttributes> texts_{};
};

}  // namespace halvecote
