// The attribute table: up to kMaxAttributes rows in definition order, and a lookup from a name
// to the first row that has it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/attribute.hpp"

namespace halvecote {

class AttributeTable {
 public:
  AttributeTable() { index_.fill(kFree); }

  // Appends a row; false (and nothing changes) when the table is full.
  bool Add(AttributeRecord record);
  // Position of the first row whose name has exactly these bytes, or -1.
  int FindAttribute(std::string_view name) const;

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
  // Open addressing needs a free entry to end every probe chain, and about twice the row count
  // keeps the chains short for the status reader's lookup of every line.
  static constexpr std::size_t kIndexSize = std::bit_ceil(std::size_t{2} * kMaxAttributes);
  static_assert(kIndexSize > kMaxAttributes, "a lookup of a missing name needs a free entry");
  static_assert(kMaxAttributes <= INT16_MAX, "positions are stored in 16 bits");

  std::array<AttributeRecord, kMaxAttributes> records_;
  int size_ = 0;
  std::array<std::int16_t, kIndexSize> index_;  // position of a name's first row, or kFree
};

}  // namespace halvecote
