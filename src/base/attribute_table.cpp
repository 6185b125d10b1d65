#include "base/attribute_table.hpp"

#include <cstring>
#include <utility>

namespace halvecote {

namespace {

// A multiply per eight bytes rather than per byte: every status line is looked up, and a
// byte-at-a-time hash was the largest cost of reading a large status file. Only the speed of
// a lookup depends on the hash; FindAttribute compares whole names.
std::uint64_t HashName(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15U;
  std::uint64_t hash = name.size();
  const char* bytes = name.data();
  std::size_t left = name.size();
  for (; left >= sizeof(std::uint64_t); left -= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    hash = (hash ^ word) * kMultiplier;
    bytes += sizeof word;
  }
  if (left > 0) {
    std::uint64_t tail = 0;
    if (name.size() >= sizeof tail) {
      // The last eight bytes, overlapping the word before: one load instead of a byte loop.
      std::memcpy(&tail, name.data() + name.size() - sizeof tail, sizeof tail);
    } else {
      for (std::size_t i = 0; i < left; ++i) {
        tail |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      }
    }
    hash = (hash ^ tail) * kMultiplier;
  }
  // The index takes the low bits, which a multiply leaves poorly mixed.
  return hash ^ (hash >> 32);
}

}  // namespace

bool AttributeTable::Add(AttributeRecord record) {
  if (full()) {
    return false;
  }
  const int position = size_++;
  records_[position] = std::move(record);
  const std::string& name = records_[position].name;
  constexpr std::size_t kMask = kIndexSize - 1;
  for (std::size_t probe = HashName(name) & kMask;; probe = (probe + 1) & kMask) {
    const int existing = index_[probe];
    if (existing == kFree) {
      index_[probe] = static_cast<std::int16_t>(position);
      return true;
    }
    // A repeated name keeps pointing at its first row.
    if (records_[existing].name == name) {
      return true;
    }
  }
}

int AttributeTable::FindAttribute(std::string_view name) const {
  constexpr std::size_t kMask = kIndexSize - 1;
  for (std::size_t probe = HashName(name) & kMask;; probe = (probe + 1) & kMask) {
    const int position = index_[probe];
    if (position == kFree) {
      return -1;
    }
    if (records_[position].name == name) {
      return position;
    }
  }
}

}  // namespace halvecote
