#include "platform/link_rule.hpp"

#include <algorithm>
#include <array>

namespace halvecote::platform {

bool MayFollowLink(std::uint32_t link_owner, std::uint32_t folder_owner, std::uint32_t mode,
                   std::uint32_t running_user) {
  // S_IWGRP and S_IWOTH, as POSIX numbers them (this file includes no system header).
  constexpr std::uint32_t kWritableByGroupOrOthers = 020 | 02;
  return link_owner == running_user || link_owner == folder_owner ||
         (mode & kWritableByGroupOrOthers) == 0;
}

bool MayFollowReparsePoint(std::string_view owner, std::string_view running_user) {
  constexpr std::array<std::string_view, 3> kAdministrators = {
      "S-1-5-32-544", "S-1-5-18", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  return (!owner.empty() && owner == running_user) ||
         std::find(kAdministrators.begin(), kAdministrators.end(), owner) != kAdministrators.end();
}

std::size_t WindowsRootEnd(std::wstring_view full) {
  if (full.starts_with(L"\\\\.\\")) {
    return full.size();
  }
  // Where the parts of the root begin, and how many there are: a drive, or a server and a
  // share.
  std::size_t at = 0;
  int parts = 1;
  if (full.starts_with(L"\\\\?\\UNC\\")) {
    at = 8;
    parts = 2;
  } else if (full.starts_with(L"\\\\?\\")) {
    at = 4;
  } else if (full.starts_with(L"\\\\")) {
    at = 2;
    parts = 2;
  }
  for (; parts > 0; --parts) {
    at = std::min(full.find(L'\\', at), full.size());
    if (parts > 1 && at < full.size()) {
      ++at;
    }
  }
  return at;
}

}  // namespace halvecote::platform
