// When the program follows a link in --output's path: the rules behind OpenOutputTarget
// (system.hpp), as pure functions so that the tests run the Windows rule on every platform.
// A link that someone else planted in a folder they may write would aim the run's report,
// with the run's rights, at any file of the machine; the system's own guard against that may
// be off, and does not see links that the program reads and follows itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvecote::platform {

// POSIX: a symbolic link is followed when `running_user` owns it, when the owner of the folder
// that holds it owns it, or when that folder's group and others may not write it (`mode` is
// the folder's st_mode): nobody but its owner can have put the link there.
bool MayFollowLink(std::uint32_t link_owner, std::uint32_t folder_owner, std::uint32_t mode,
                   std::uint32_t running_user);

// Windows: a reparse point (a symbolic link, a junction) is followed when its owner, as a SID
// in text form, is `running_user` or one of the administrators: Administrators, SYSTEM or
// TrustedInstaller.
bool MayFollowReparsePoint(std::string_view owner, std::string_view running_user);

// Windows: where the root of a full path (as GetFullPathNameW gives it, with backslashes)
// ends, which is no part of the path to judge: the backslash after "C:", "\\server\share",
// "\\?\C:" or "\\?\UNC\server\share", or the path's size when nothing follows the root.
// A path in the device namespace ("\\.\NUL", "\\.\pipe\name") has no folders on the way:
// its size.
std::size_t WindowsRootEnd(std::wstring_view full);

}  // namespace halvecote::platform
