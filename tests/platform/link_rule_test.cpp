#include "platform/link_rule.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvecote::platform {
namespace {

TEST(MayFollowLink, OnlyALinkNobodyElseCanHavePlantedIsFollowed) {
  constexpr std::uint32_t kRoot = 0;
  constexpr std::uint32_t kAlice = 1000;
  constexpr std::uint32_t kMallory = 1001;
  struct Case {
    const char* label;
    std::uint32_t link_owner;
    std::uint32_t folder_owner;
    std::uint32_t folder_mode;
    bool followed;
  };
  const Case cases[] = {
      {"root's own link in /tmp", kRoot, kRoot, 041777, true},
      {"another user's link in /tmp", kMallory, kRoot, 041777, false},
      {"another user's link in a folder all may write, no sticky bit", kMallory, kRoot, 040777,
       false},
      {"another user's link in a folder its group may write", kMallory, kRoot, 040775, false},
      {"the folder owner's link in a folder others may write", kAlice, kAlice, 040777, true},
      {"the folder owner's link in their own folder", kAlice, kAlice, 040755, true},
      // Only the folder's owner (or root) can have put it there.
      {"another user's link in a folder only its owner may write", kMallory, kAlice, 040755, true},
      {"root's link in a user's folder that others may write", kRoot, kAlice, 041777, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowLink(c.link_owner, c.folder_owner, c.folder_mode, kRoot), c.followed)
        << c.label;
  }
}

TEST(MayFollowReparsePoint, TheUsersOwnAndTheAdministratorsAreFollowed) {
  const std::string user = "S-1-5-21-1004336348-1177238915-682003330-1001";
  struct Case {
    const char* owner;
    bool followed;
  };
  const Case cases[] = {
      {"S-1-5-21-1004336348-1177238915-682003330-1001", true},
      {"S-1-5-32-544", true},
      {"S-1-5-18", true},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {"S-1-5-21-1004336348-1177238915-682003330-1002", false},
      {"S-1-5-32-545", false},  // Users
      {"S-1-1-0", false},       // Everyone
      {"S-1-3-4", false},       // OWNER RIGHTS: stands for whoever owns it
      {"", false},              // no owner could be read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowReparsePoint(c.owner, user), c.followed) << c.owner;
  }
  EXPECT_FALSE(MayFollowReparsePoint("", "")) << "an owner nobody knows is nobody's";
}

// The parts after the root are the ones whose reparse points are judged: a root taken too
// short judges a server's name as a folder (and, finding no such folder, stops before the
// path's own folders); one taken too long skips a folder that could be a planted junction.
TEST(WindowsRootEnd, EndsAfterTheDriveOrTheShare) {
  struct Case {
    std::wstring full;
    std::wstring root;  // what comes before the first part judged
  };
  const Case cases[] = {
      {L"C:\\out\\report.prom", L"C:"},
      {L"C:\\", L"C:"},
      {L"\\\\server\\share\\out\\report.prom", L"\\\\server\\share"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\?\\C:\\out\\report.prom", L"\\\\?\\C:"},
      {L"\\\\?\\UNC\\server\\share\\out\\report.prom", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {L"\\\\.\\pipe\\halvecote", L"\\\\.\\pipe\\halvecote"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.full.substr(0, WindowsRootEnd(c.full)), c.root);
  }
}

}  // namespace
}  // namespace halvecote::platform
