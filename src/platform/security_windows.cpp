// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.hpp"
#include "platform/security_windows.hpp"
#include "platform/write_access.hpp"

namespace halvecote::platform {

// Reads owners and permission lists from Windows handles and hands them on as SIDs in text form,
// so that they can be compared as plain strings. HandleWritableByOthers turns the DACL into
// AccessEntry values, leaves the verdict to DaclWriters, and has AccountName make the SIDs
// readable only when others may write. Permissions that cannot be read give a default WriteAccess,
// and an owner or user that cannot be found an empty string. The handles stay the caller's to
// close.
WriteAccess HandleWritableByOthers(void* handle, bool folder) {
  // FAT and exFAT keep no permissions, and report none that would mean anything.
  DWORD flags = 0;
  // A failed query does not end the check: only a volume that says it keeps no ACLs does.
  if (GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_PERSISTENT_ACLS) == 0) {
    return {};
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  // The owner and the DACL point into this one block, so it must live until their SIDs are copied
  // to text.
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> held(descriptor, &LocalFree);
  std::string owner_text;
  if (owner != nullptr && IsValidSid(owner)) {
    owner_text =
        SidText(static_cast<const unsigned char*>(owner), GetLengthSid(owner)).value_or("");
  }
  // No value stands for a null DACL, which lets everyone in; an empty vector is a DACL without
  // entries, which grants nobody anything. The two must stay apart.
  std::optional<std::vector<AccessEntry>> entries;
  if (dacl != nullptr) {
    entries.emplace();
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
      void* ace = nullptr;
      if (!GetAce(dacl, index, &ace)) {
        // A list with an entry left out could turn the verdict either way, so one unreadable entry
        // drops the whole answer.
        return {};
      }
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      // A conditional entry that allows may apply to anyone; one that denies may apply to
      // nobody. Object entries, audits and labels grant nothing on a file.
      bool allows = true;
      if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
        allows = false;
      } else if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
                 header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
        continue;
      }
      // Allowed, denied and callback entries share this layout up to the SID.
      const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      const std::size_t sid_offset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
      // Keeps the unsigned subtraction below from wrapping. The SID starts at byte 8, so an entry
      // of 20 bytes leaves it 12; after a callback entry's SID comes its condition, so this is a
      // bound, not the SID's length.
      if (header->AceSize < sid_offset) {
        return {};
      }
      const std::optional<std::string> sid = SidText(
          reinterpret_cast<const unsigned char*>(&entry->SidStart), header->AceSize - sid_offset);
      if (!sid) {
        return {};
      }
      // Entries keep the DACL's order, in which Windows weighs them. An inherit-only entry applies
      // to children, not to the object itself, hence the flag.
      entries->push_back({allows, *sid, entry->Mask, (header->AceFlags & INHERIT_ONLY_ACE) != 0});
    }
  }
  DaclAccess access = DaclWriters(entries, owner_text, folder);
  WriteAccess answer{access.writable, {}};
  if (access.writable != OthersMayWrite::kYes) {
    return answer;
  }
  std::vector<std::string> names;
  for (const std::string& sid : access.sids) {
    names.push_back(AccountName(sid));
  }
  answer.writers.who = entries ? JoinedNames(names) : "everyone";
  if (!entries) {
    answer.writers.why = "it has no permissions at all";
  }
  answer.writers.sids = std::move(access.sids);
  return answer;
}

std::string OwnerOf(void* handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> held(descriptor, &LocalFree);
  if (owner == nullptr || !IsValidSid(owner)) {
    return "";
  }
  return SidText(static_cast<const unsigned char*>(owner), GetLengthSid(owner)).value_or("");
}

std::string RunningUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "";
  }
  DWORD size = 0;
  // Expected to fail: it only sets the size needed, which stays 0 if nothing could be learned.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::string user;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    // The SID lies inside the buffer, so it is turned to text while the buffer lives.
    const auto* token_user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (IsValidSid(token_user->User.Sid)) {
      user = SidText(static_cast<const unsigned char*>(token_user->User.Sid),
                     GetLengthSid(token_user->User.Sid))
                 .value_or("");
    }
  }
  CloseHandle(token);
  return user;
}

std::string AccountName(const std::string& sid) {
  if (sid.empty()) {
    return "an unknown user";
  }
  // A SID's text is ASCII.
  const std::wstring text(sid.begin(), sid.end());
  PSID binary = nullptr;
  if (!ConvertStringSidToSidW(text.c_str(), &binary)) {
    return sid;
  }
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> held(binary, &LocalFree);
  // A name too long for this makes the lookup fail, and the SID's text is given instead.
  std::wstring name(256, L'\0');
  std::wstring domain(256, L'\0');
  DWORD name_size = static_cast<DWORD>(name.size());
  DWORD domain_size = static_cast<DWORD>(domain.size());
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, binary, name.data(), &name_size, domain.data(), &domain_size,
                         &use)) {
    return sid;
  }
  // On success the sizes leave out the terminating null, so this cuts the padding.
  name.resize(name_size);
  domain.resize(domain_size);
  // Gives "BUILTIN\Administrators", but plain "Everyone", which has no domain.
  const std::wstring account = domain.empty() ? name : domain + L"\\" + name;
  return Utf16ToUtf8(std::u16string(account.begin(), account.end()));
}

}  // namespace halvecote::platform
