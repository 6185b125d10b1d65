#include "fleet/machine_names.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "fleet/dump_list.hpp"

namespace halvecote {

namespace {

// The runs there are at first, how long they are, on average, when they split, and the most
// there are: past that the entries would hold too few bits of a hash to tell names apart.
constexpr int kFirstRunBits = 8;
constexpr std::size_t kSplitLength = 256;
constexpr int kMostRunBits = 22;
// How many first paths a block holds.
constexpr std::size_t kBlockPaths = 64;

// 64-bit FNV-1a, its bits spread by a finalizer so that the bits kept depend on every byte.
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

bool MachineNames::BlockNames(std::uint32_t block, std::string_view machine, std::string& first) {
  std::uint64_t place = blocks_[block];
  for (std::size_t n = 0; n < kBlockPaths && paths_.ReadAt(place, first, place); ++n) {
    if (MachineNameOf(first) == machine) {
      return true;
    }
  }
  return false;
}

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
  const std::uint64_t hash = HashOf(machine) & kHashMask;
  const auto run_of = [this](std::uint64_t h) -> std::vector<std::uint32_t>& {
    return runs_[static_cast<std::size_t>(h >> (kHashBits - run_bits_))];
  };
  const auto tag_of = [this](std::uint64_t h) {
    return static_cast<std::uint32_t>(h & ((std::uint64_t{1} << (kHashBits - run_bits_)) - 1));
  };
  {
    const std::vector<std::uint32_t>& run = run_of(hash);
    const int block_bits = BlockBits();
    const std::uint32_t tag = tag_of(hash);
    const auto below = [block_bits](std::uint32_t entry, std::uint32_t key) {
      return (entry >> block_bits) < key;
    };
    std::string first;
    for (auto same = std::lower_bound(run.begin(), run.end(), tag, below);
         same != run.end() && (*same >> block_bits) == tag; ++same) {
      const std::uint32_t block = *same & ((std::uint32_t{1} << block_bits) - 1);
      if (BlockNames(block, machine, first)) {
        Sighting& sighting = again_[std::string(machine)];
        sighting.first = std::move(first);
        sighting.occurrence = 2;
        return sighting;
      }
    }
  }
  if (taken_ + 1 > (kSplitLength << run_bits_) && run_bits_ < kMostRunBits) {
    Split();
  }
  const std::uint64_t block = taken_ / kBlockPaths;
  if (block >> BlockBits() != 0) {
    again_[std::string(machine)] = {1, path};
    return {};
  }
  const std::uint64_t place = paths_.Append(path);
  if (taken_ % kBlockPaths == 0) {
    blocks_.push_back(place);
  }
  std::vector<std::uint32_t>& run = run_of(hash);
  const int block_bits = BlockBits();
  const std::uint32_t entry = (tag_of(hash) << block_bits) | static_cast<std::uint32_t>(block);
  auto at = std::lower_bound(
      run.begin(), run.end(), entry >> block_bits,
      [block_bits](std::uint32_t held, std::uint32_t key) { return (held >> block_bits) < key; });
  if (run.size() == run.capacity()) {
    // A quarter more at a time: a run is never much longer than its entries.
    const auto offset = at - run.begin();
    run.reserve(run.size() + run.size() / 4 + 4);
    at = run.begin() + offset;
  }
  run.insert(at, entry);
  ++taken_;
  return {};
}

void MachineNames::Split() {
  const int block_bits = BlockBits();
  const std::uint32_t block_mask = (std::uint32_t{1} << block_bits) - 1;
  // An entry without its tag's top bit, which its run now stands for, and with one more bit
  // for its block number.
  const auto moved = [block_bits, block_mask](std::uint32_t entry) {
    const std::uint64_t tag = entry >> block_bits;
    return static_cast<std::uint32_t>((tag << (block_bits + 1)) | (entry & block_mask));
  };
  std::vector<std::vector<std::uint32_t>> split(runs_.size() * 2);
  for (std::size_t n = 0; n < runs_.size(); ++n) {
    std::vector<std::uint32_t>& run = runs_[n];
    const auto upper = std::partition_point(run.begin(), run.end(), [](std::uint32_t entry) {
      // The tag's top bit parts a run's halves.
      return ((entry >> (kEntryBits - 1)) & 1) == 0;
    });
    std::vector<std::uint32_t>& high = split[2 * n + 1];
    high.reserve(static_cast<std::size_t>(run.end() - upper));
    std::transform(upper, run.end(), std::back_inserter(high), moved);
    run.erase(upper, run.end());
    std::transform(run.begin(), run.end(), run.begin(), moved);
    run.shrink_to_fit();
    split[2 * n] = std::move(run);
  }
  runs_ = std::move(split);
  ++run_bits_;
}

}  // namespace halvecote
