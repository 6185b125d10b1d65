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

}  // namespace halvecote::platform
