// Who owns a file or folder on Windows, and who may change it, as the system tells from an open
// handle (a HANDLE, which this header, including no system header, passes as void*): the
// security questions of system_windows.cpp.
#pragma once

#include <string>

#include "platform/system.hpp"

namespace halvecote::platform {

// The owner and the DACL of an open file or folder, judged by DaclWriters; the writers named
// by their accounts.
WriteAccess HandleWritableByOthers(void* handle, bool folder);
// The owner of the file or folder open on `handle`, as a SID in text form; empty when the
// system does not tell.
std::string OwnerOf(void* handle);
// The SID of the user this program runs as, in text form; empty when the system does not tell.
std::string RunningUser();
// The account that a SID in text form names, "DOMAIN\\name", or the SID itself when it names
// none that the system knows; "an unknown user" for no SID at all.
std::string AccountName(const std::string& sid);

}  // namespace halvecote::platform
