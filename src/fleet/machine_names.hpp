// The machine names a fleet's dumps have given so far, to tell a dump that names a machine
// again: it is reported against the first dump that named it, and its results must neither be
// taken for that one's nor replace them.
//
// A name is held in some 4.5 bytes: 30 bits of its hash, some in the run that holds it and
// the rest in its entry there, beside the block of 64 first paths, in a scratch file
// (fleet/record_spool.hpp), that its own first path is in. The block is read back only when
// a hash is met again, to make sure the name is the same. The runs, each a range of hashes in
// order, grow a few entries at a time and split in two as they fill, so the table never holds
// much more than its names need, nor a second copy of itself while it grows; each split moves
// a bit of the hash from the entries to the runs and gives it to the block numbers, which
// the names, twice as many, then need. Only the names given more than once are held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fleet/record_spool.hpp"

namespace halvecote {

// What a dump's machine name was to the dumps before it.
struct Sighting {
  std::size_t occurrence = 1;  // how many dumps gave the name, this one included
  std::string first;           // the path of the first of them; empty for that first one
};

class MachineNames {
 public:
  MachineNames() = default;
  MachineNames(const MachineNames&) = delete;
  MachineNames& operator=(const MachineNames&) = delete;

  // Notes that the dump at `path` names `machine`.
  Sighting Note(std::string_view machine, const std::string& path);
  // The errno value of a scratch file that failed, when it did: a name given again may then
  // have passed for a new one.
  int error() const { return paths_.error(); }

 private:
  // The bits of the hash that place a name: the top `run_bits_` give its run, the others
  // stand in its entry above the block number, which has `run_bits_ + 2` bits: a split
  // comes before the names outgrow them.
  static constexpr int kHashBits = 30;
  static constexpr int kEntryBits = 32;
  static constexpr std::uint64_t kHashMask = (std::uint64_t{1} << kHashBits) - 1;
  int BlockBits() const { return run_bits_ + 2; }

  // Whether a first path of the block `block` names `machine`; its path into `first`.
  bool BlockNames(std::uint32_t block, std::string_view machine, std::string& first);
  // Splits every run in two, once the runs are long enough that inserting costs.
  void Split();

  std::vector<std::vector<std::uint32_t>> runs_;
  int run_bits_ = 0;
  std::size_t taken_ = 0;  // the names in the runs
  // Where each block of first paths starts in `paths_`.
  std::vector<std::uint64_t> blocks_;
  RecordSpool paths_;
  // The names given more than once, and those past what the runs can hold.
  std::unordered_map<std::string, Sighting> again_;
};

}  // namespace halvecote
