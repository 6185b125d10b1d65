/*
 * Adds a row to the table and enters its name in the hash index, noting on the same probe walk any
 * earlier row with that name.
 */
#include "base/attribute_table.hpp"

#include <cstring>
#include <utility>

namespace halvecote {

std::optional<int> AttributeTable::AddFindingEarlier(AttributeRecord record) {
  if (full()) {
    return std::nullopt;
  }
  const int position = size_++;
  records_[position] = std::move(record);
  const std::string& name = records_[position].name;
  // The view is taken from the stored record, since a short string's bytes may lie inside the
  // string object itself.
  names_[position] = name;
  texts_[position] = {};
  if (name.size() <= kNameText) {
    std::memcpy(texts_[position].bytes.data(), name.data(), name.size());
  }
  for (std::size_t probe = HashName(name);; probe = (probe + 1) & kMask) {
    const int existing = index_[probe];
    if (existing == kFree) {
      index_[probe] = static_cast<std::int16_t>(position);
      return -1;
    }
    // A repeated name keeps pointing at its first row.
    if (records_[existing].name == name) {
      return existing;
    }
  }
}

}  // namespace halvecote
