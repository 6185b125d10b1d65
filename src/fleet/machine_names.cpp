#include "fleet/machine_names.hpp"

#include "fleet/dump_list.hpp"

namespace halvecote {

namespace {

constexpr std::size_t kFirstSlots = 1024;

// 64-bit FNV-1a, its bits spread by a finalizer so that the low ones that place a slot depend
// on every byte.
std::uint64_t HashOf(std::string_view name) {
  std::uint64_t hash = 14695981039346656037U;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211U;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDU;
  hash ^= hash >> 33;
  return hash;
}

// The slot a name's tag starts from, of `slots`: the tag scaled to the table, whatever its
// size, so that a table grows by half rather than doubling.
std::size_t SlotOf(std::uint64_t tag, std::size_t slots) {
  return static_cast<std::size_t>((tag * slots) >> 30);
}

}  // namespace

Sighting MachineNames::Note(std::string_view machine, const std::string& path) {
  if (slots_.empty()) {
    slots_.assign(kFirstSlots, 0);
  }
  if (!again_.empty()) {
    if (const auto again = again_.find(std::string(machine)); again != again_.end()) {
      ++again->second.occurrence;
      return again->second;
    }
  }
  const std::uint64_t tag = HashOf(machine) & kTagMask;
  std::size_t at = SlotOf(tag, slots_.size());
  std::string first;
  for (; slots_[at] != 0; at = at + 1 == slots_.size() ? 0 : at + 1) {
    const std::uint64_t slot = slots_[at];
    if ((slot >> kPlaceBits) == tag && paths_.ReadAt((slot & kPlaceMask) - 1, first) &&
        MachineName(first) == machine) {
      Sighting& sighting = again_[std::string(machine)];
      sighting.first = std::move(first);
      sighting.occurrence = 2;
      return sighting;
    }
  }
  const std::uint64_t place = paths_.Append(path);
  if (place + 1 > kPlaceMask) {
    again_[std::string(machine)] = {1, path};
    return {};
  }
  slots_[at] = (tag << kPlaceBits) | (place + 1);
  if (++taken_ * 4 >= slots_.size() * 3) {
    Grow();
  }
  return {};
}

void MachineNames::Grow() {
  std::vector<std::uint64_t> grown(slots_.size() + slots_.size() / 2, 0);
  for (const std::uint64_t slot : slots_) {
    if (slot != 0) {
      std::size_t at = SlotOf(slot >> kPlaceBits, grown.size());
      while (grown[at] != 0) {
        at = at + 1 == grown.size() ? 0 : at + 1;
      }
      grown[at] = slot;
    }
  }
  slots_ = std::move(grown);
}

}  // namespace halvecote
