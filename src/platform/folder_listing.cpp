// FolderListing (platform/system.hpp), the same on every system.
#include <algorithm>

#include "platform/system.hpp"

namespace halvecote::platform {

FolderListing::FolderListing(const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    Add(entry.name, entry.folder, entry.link, entry.hidden);
  }
}

void FolderListing::Add(std::string_view name, bool folder, bool link, bool hidden) {
  std::uint64_t entry = names_.size();
  entry |= std::uint64_t{folder} << kFolderBit;
  entry |= std::uint64_t{link} << kLinkBit;
  entry |= std::uint64_t{hidden} << kHiddenBit;
  names_.append(name).push_back('\0');
  entries_.push_back(entry);
}

std::string_view FolderListing::NameAt(std::uint64_t entry) const {
  return names_.c_str() + (entry & kStartMask);
}

void FolderListing::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [this](std::uint64_t a, std::uint64_t b) { return NameAt(a) < NameAt(b); });
  // The listing is done growing, and a large one is held for as long as it is walked.
  names_.shrink_to_fit();
  entries_.shrink_to_fit();
}

FolderEntry FolderListing::operator[](std::size_t at) const {
  const std::uint64_t entry = entries_[at];
  return {std::string(NameAt(entry)), ((entry >> kFolderBit) & 1) != 0,
          ((entry >> kLinkBit) & 1) != 0, ((entry >> kHiddenBit) & 1) != 0};
}

}  // namespace halvecote::platform
