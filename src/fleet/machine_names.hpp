// The machine names a fleet's dumps have given so far, to tell a dump that names a machine
// again: it is reported against the first dump that named it, and its results must neither be
// taken for that one's nor replace them.
//
// A name is held in some 9 bytes: its hash, with the place of the first dump's path in a
// scratch file (fleet/record_spool.hpp), which is read back only when a hash is met again, to
// make sure the name is the same. The hashes stand in sorted runs, one for each range of
// hashes, that grow a few entries at a time and split in two as they fill, so the table never
// holds much more than its names need, nor a second copy of itself while it grows. Only the
// names given more than once are held whole.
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
  // An entry holds 30 bits of its name's hash, its tag, above the place of the first path in
  // `paths_`; each run holds the tags whose top `run_bits_` bits are its number, in order.
  static constexpr int kPlaceBits = 34;
  static constexpr int kTagBits = 30;
  static constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
  static constexpr std::uint64_t kTagMask = (std::uint64_t{1} << kTagBits) - 1;

  std::vector<std::uint64_t>& RunOf(std::uint64_t tag) {
    return runs_[static_cast<std::size_t>(tag >> (kTagBits - run_bits_))];
  }
  // Splits every run in two, once the runs are long enough that inserting costs.
  void Split();

  std::vector<std::vector<std::uint64_t>> runs_;
  int run_bits_ = 0;
  std::size_t taken_ = 0;
  RecordSpool paths_;
  // The names given more than once, and those past what a slot can place.
  std::unordered_map<std::string, Sighting> again_;
};

}  // namespace halvecote
