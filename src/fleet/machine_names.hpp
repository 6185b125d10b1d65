// The machine names a fleet's dumps have given so far, to tell a dump that names a machine
// again: it is reported against the first dump that named it, and its results must neither be
// taken for that one's nor replace them.
//
// A million names are held in some 10 bytes each: a table of their hashes, each with
// the place of the first dump's path in a scratch file (fleet/record_spool.hpp), which is read
// back only when a hash is met again, to make sure the name is the same. Only the names given
// more than once are held whole.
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
  // A taken slot holds the low 30 bits of its name's hash, which place the slot, then one
  // more than the place of the first path in `paths_`; 0 is a free slot.
  static constexpr int kPlaceBits = 34;
  static constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
  static constexpr std::uint64_t kTagMask = (std::uint64_t{1} << 30) - 1;

  // Grows the table by half once it is three quarters full.
  void Grow();

  std::vector<std::uint64_t> slots_;
  std::size_t taken_ = 0;
  RecordSpool paths_;
  // The names given more than once, and those past what a slot can place.
  std::unordered_map<std::string, Sighting> again_;
};

}  // namespace halvecote
