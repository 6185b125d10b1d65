#include "fleet/machine_names.hpp"

#include <algorithm>
#include <utility>

#include "fleet/dump_list.hpp"

namespace halvecote {

namespace {

// The runs there are at first, and how long they are, on average, when they split.
constexpr int kFirstRunBits = 8;
constexpr std::size_t kSplitLength = 256;

// 64-bit FNV-1a, its bits spread by a finalizer so that the bits of the tag depend on every
// byte.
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

}  // namespace

Sighting MachineNames::Note(std::string_view machine, const std::string& path) {
  if (runs_.empty()) {
    run_bits_ = kFirstRunBits;
    runs_.resize(std::size_t{1} << run_bits_);
  }
  if (!again_.empty()) {
    if (const auto again = again_.find(std::string(machine)); again != again_.end()) {
      ++again->second.occurrence;
      return again->second;
    }
  }
  const std::uint64_t tag = HashOf(machine) & kTagMask;
  std::vector<std::uint64_t>& run = RunOf(tag);
  const auto below = [](std::uint64_t entry, std::uint64_t key) {
    return (entry >> kPlaceBits) < key;
  };
  auto at = std::lower_bound(run.begin(), run.end(), tag, below);
  std::string first;
  for (auto same = at; same != run.end() && (*same >> kPlaceBits) == tag; ++same) {
    if (paths_.ReadAt(*same & kPlaceMask, first) && MachineName(first) == machine) {
      Sighting& sighting = again_[std::string(machine)];
      sighting.first = std::move(first);
      sighting.occurrence = 2;
      return sighting;
    }
  }
  const std::uint64_t place = paths_.Append(path);
  if (place > kPlaceMask) {
    again_[std::string(machine)] = {1, path};
    return {};
  }
  if (run.size() == run.capacity()) {
    // A quarter more at a time: a run is never much longer than its entries.
    const auto offset = at - run.begin();
    run.reserve(run.size() + run.size() / 4 + 4);
    at = run.begin() + offset;
  }
  run.insert(at, (tag << kPlaceBits) | place);
  if (++taken_ > (kSplitLength << run_bits_) && run_bits_ < kTagBits) {
    Split();
  }
  return {};
}

void MachineNames::Split() {
  std::vector<std::vector<std::uint64_t>> split(runs_.size() * 2);
  const int bit = kPlaceBits + kTagBits - run_bits_ - 1;  // the bit that parts a run's halves
  for (std::size_t n = 0; n < runs_.size(); ++n) {
    std::vector<std::uint64_t>& run = runs_[n];
    const auto upper = std::partition_point(
        run.begin(), run.end(), [bit](std::uint64_t entry) { return ((entry >> bit) & 1) == 0; });
    split[2 * n + 1].assign(upper, run.end());
    run.erase(upper, run.end());
    run.shrink_to_fit();
    split[2 * n] = std::move(run);
  }
  runs_ = std::move(split);
  ++run_bits_;
}

}  // namespace halvecote
