#include "platform/write_access.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace halvecote::platform {

namespace {

constexpr std::string_view kEveryone = "S-1-1-0";

// Those who may change the policy anyway: Administrators, SYSTEM, TrustedInstaller; and
// OWNER RIGHTS and CREATOR OWNER, which stand for the owner (or, on the object itself, for
// nobody).
constexpr std::array<std::string_view, 5> kAdministrators = {
    "S-1-5-32-544", "S-1-5-18", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
    "S-1-3-4",      "S-1-3-0",
};

// Groups that every user, or any user at all, is in: as owners they vouch for nobody.
constexpr std::array<std::string_view, 7> kEveryUser = {
    kEveryone,
    "S-1-5-7" /* Anonymous */,
    "S-1-5-4" /* Interactive */,
    "S-1-5-11" /* Authenticated Users */,
    "S-1-5-32-545" /* Users */,
    "S-1-5-32-546" /* Guests */,
    "S-1-2-0" /* Local */,
};

bool IsDomainGroupOfEveryUser(std::string_view sid) {
  // Domain Users (513) and Domain Guests (514) of any domain.
  return sid.starts_with("S-1-5-21-") && (sid.ends_with("-513") || sid.ends_with("-514"));
}

bool Contains(const auto& list, std::string_view sid) {
  return std::find(list.begin(), list.end(), sid) != list.end();
}

// The specific file rights that generic rights stand for (FILE_GENERIC_WRITE,
// FILE_ALL_ACCESS); an entry read from a file rarely holds generic rights, but an inherited
// one may.
std::uint32_t SpecificRights(std::uint32_t mask) {
  constexpr std::uint32_t kFileGenericWrite = 0x120116;
  constexpr std::uint32_t kFileAllAccess = 0x1F01FF;
  if ((mask & kGenericWrite) != 0) {
    mask |= kFileGenericWrite;
  }
  if ((mask & kGenericAll) != 0) {
    mask |= kFileAllAccess;
  }
  return mask;
}

}  // namespace

OthersMayWrite EitherWritable(OthersMayWrite first, OthersMayWrite second) {
  if (first == OthersMayWrite::kYes || second == OthersMayWrite::kYes) {
    return OthersMayWrite::kYes;
  }
  if (first == OthersMayWrite::kNo && second == OthersMayWrite::kNo) {
    return OthersMayWrite::kNo;
  }
  return OthersMayWrite::kUnknown;
}

std::string FolderOf(std::string_view path, bool windows) {
  const auto separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  const bool drive = windows && path.size() >= 2 && path[1] == ':';
  const auto last = std::find_if(path.rbegin(), path.rend(), separator);
  if (last == path.rend()) {
    return drive ? std::string(path.substr(0, 2)) : ".";
  }
  std::size_t end = static_cast<std::size_t>(path.rend() - last) - 1;
  // "a//b" is in "a", not in "a/".
  while (end > 0 && separator(path[end - 1])) {
    --end;
  }
  // The root keeps its separator: "/" rather than "", "C:\" rather than "C:", the drive's
  // current folder.
  if (end == 0 || (drive && end == 2)) {
    ++end;
  }
  return std::string(path.substr(0, end));
}

OthersMayWrite ModeWritableByOthers(std::uint32_t owner, std::uint32_t mode,
                                    std::uint32_t running_user) {
  // S_IWGRP and S_IWOTH, which POSIX fixes at these values.
  constexpr std::uint32_t kGroupOrOthersWrite = 020 | 02;
  if ((owner != 0 && owner != running_user) || (mode & kGroupOrOthersWrite) != 0) {
    return OthersMayWrite::kYes;
  }
  return OthersMayWrite::kNo;
}

OthersMayWrite DaclWritableByOthers(const std::optional<std::vector<AccessEntry>>& dacl,
                                    std::string_view owner, bool folder) {
  if (!dacl) {
    return OthersMayWrite::kYes;
  }
  const std::uint32_t changes = folder
                                    ? kWriteData | kDeleteChild | kWriteDac | kWriteOwner
                                    : kWriteData | kAppendData | kDelete | kWriteDac | kWriteOwner;
  const bool owner_vouches =
      !owner.empty() && !Contains(kEveryUser, owner) && !IsDomainGroupOfEveryUser(owner);
  std::uint32_t denied_to_everyone = 0;
  std::vector<std::pair<std::string_view, std::uint32_t>> denied;
  for (const AccessEntry& entry : *dacl) {
    if (entry.inherit_only) {
      continue;
    }
    const std::uint32_t rights = SpecificRights(entry.mask);
    if (!entry.allows) {
      if (entry.sid == kEveryone) {
        denied_to_everyone |= rights;
      } else {
        denied.emplace_back(entry.sid, rights);
      }
      continue;
    }
    if (Contains(kAdministrators, entry.sid) || (owner_vouches && entry.sid == owner)) {
      continue;
    }
    std::uint32_t granted = rights & changes & ~denied_to_everyone;
    for (const auto& [sid, rights_denied] : denied) {
      if (sid == entry.sid) {
        granted &= ~rights_denied;
      }
    }
    if (granted != 0) {
      return OthersMayWrite::kYes;
    }
  }
  return OthersMayWrite::kNo;
}

std::optional<std::string> SidText(const unsigned char* sid, std::size_t size) {
  constexpr std::size_t kFixedPart = 8;
  constexpr std::size_t kMaxSubauthorities = 15;
  if (sid == nullptr || size < kFixedPart || sid[0] != 1 || sid[1] > kMaxSubauthorities ||
      size < kFixedPart + 4 * std::size_t{sid[1]}) {
    return std::nullopt;
  }
  std::uint64_t authority = 0;
  for (std::size_t i = 2; i < kFixedPart; ++i) {
    authority = authority << 8 | sid[i];
  }
  std::string text = "S-1-";
  // Authorities past 32 bits are written in hexadecimal, as Windows writes them.
  if (authority >> 32 != 0) {
    std::array<char, 20> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%012llX", static_cast<unsigned long long>(authority));
    text.append(hex.data());
  } else {
    text.append(std::to_string(authority));
  }
  for (std::size_t i = 0; i < sid[1]; ++i) {
    const unsigned char* part = sid + kFixedPart + 4 * i;
    const std::uint32_t value = std::uint32_t{part[0]} | std::uint32_t{part[1]} << 8 |
                                std::uint32_t{part[2]} << 16 | std::uint32_t{part[3]} << 24;
    text.append("-").append(std::to_string(value));
  }
  return text;
}

}  // namespace halvecote::platform
