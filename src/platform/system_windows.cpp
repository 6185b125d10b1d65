// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "base/unicode.hpp"
#include "platform/system.hpp"

namespace halvecote::platform {

const bool kIsWindows = true;

int OpenForReading(const std::string& path) {
  // A narrow name would go through the ANSI code page, which cannot hold every file name.
  const std::optional<std::u16string> name = Utf8ToUtf16(path);
  if (!name) {
    errno = ENOENT;
    return -1;
  }
  const std::wstring wide(name->begin(), name->end());
  const int file = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
  // The runtime refuses to open a folder with "Permission denied", which would send an
  // administrator to check access rights; say what Linux says.
  if (file < 0 && errno == EACCES) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
  }
  return file;
}

std::int64_t ReadSome(int file, char* buffer, std::size_t size) {
  const std::size_t want = std::min<std::size_t>(size, std::size_t{1} << 30);
  return _read(file, buffer, static_cast<unsigned>(want));
}

std::int64_t WriteSome(int file, const char* data, std::size_t size) {
  const std::size_t want = std::min<std::size_t>(size, std::size_t{1} << 30);
  const int written = _write(file, data, static_cast<unsigned>(want));
  // The C runtime reports a pipe whose reader has gone as an invalid argument, which would
  // send the person running the program looking for a wrong option.
  if (written < 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
      errno = EPIPE;
    }
  }
  return written;
}

void CloseFile(int file) { _close(file); }

std::optional<FileStatus> StatusOf(int file) {
  BY_HANDLE_FILE_INFORMATION information;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  // FILETIME counts 100-nanosecond steps from 1601, 11,644,473,600 seconds before 1970.
  const std::int64_t steps = (std::int64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                             information.ftLastWriteTime.dwLowDateTime;
  return FileStatus{(std::int64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
                    (steps - std::int64_t{116444736000000000}) * 100,
                    (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        GetFileType(handle) == FILE_TYPE_DISK};
}

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Pause(std::int64_t nanoseconds) { Sleep(static_cast<DWORD>(nanoseconds / 1000000)); }

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::tm> LocalTime(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  if (localtime_s(&local, &seconds) != 0) {
    return std::nullopt;
  }
  return local;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::optional<std::string> HostName() {
  // The DNS host name keeps its case and length; the NetBIOS name that GetComputerNameW
  // gives is upper case and cut to 15 characters, so it serves only when there is no other.
  std::wstring name;
  DWORD size = 0;
  // Asked with no room, the call gives the size the name needs, its terminator counted.
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size > 0) {
    name.resize(size);
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
      size = 0;
    }
  }
  if (size == 0) {
    name.resize(MAX_COMPUTERNAME_LENGTH + 1);
    size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name.data(), &size) || size == 0) {
      return std::nullopt;
    }
  }
  // On success the size no longer counts the terminator.
  name.resize(size);
  return Utf16ToUtf8(std::u16string(name.begin(), name.end()));
}

}  // namespace halvecote::platform
