// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.hpp"
#include "platform/link_rule.hpp"
#include "platform/security_windows.hpp"
#include "platform/system.hpp"

// In the order of system.hpp, each function after the helpers that it alone uses.
namespace halvecote::platform {

const bool kIsWindows = true;

namespace {

// The errno value that says the same as a Windows error code of a file call.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

std::optional<std::wstring> WideName(const std::string& path) {
  const std::optional<std::u16string> name = Utf8ToUtf16(path);
  if (!name) {
    return std::nullopt;
  }
  return std::wstring(name->begin(), name->end());
}

// A name the system gave, as UTF-8.
std::string NarrowName(std::wstring_view name) {
  return Utf16ToUtf8(std::u16string(name.begin(), name.end()));
}

// The system's handle of a C runtime descriptor; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file)); }

// Whether GetFileAttributesW's answer is a folder's (INVALID_FILE_ATTRIBUTES is nothing's).
bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Others may go on reading, writing and deleting a file that the program holds open: a
// collector reading a report, an agent rewriting a dump.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int OpenForReading(const std::string& path, OpenedFile& opened) {
  // The open takes no look at the file here: its status and permissions are asked apart.
  opened = {};
  return OpenForReading(path);
}

int OpenForReading(const std::string& path) {
  // A narrow name would go through the ANSI code page, which cannot hold every file name.
  const std::optional<std::wstring> name = WideName(path);
  if (!name) {
    errno = ENOENT;
    return -1;
  }
  // Shared for deleting as well as reading and writing: a writer that replaces a dump or a
  // policy file by renaming a new one over it (Move-Item, File.Replace) is refused while any
  // reader lacks that, and a check must never make the product's own dump step fail.
  const HANDLE handle = CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder is refused as access denied, which would send an administrator to check
    // access rights; say what Linux says.
    errno = error == ERROR_ACCESS_DENIED && IsFolder(GetFileAttributesW(name->c_str()))
                ? EISDIR
                : ErrnoOf(error);
    return -1;
  }
  const int file = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (file < 0) {
    const int error = errno;
    CloseHandle(handle);
    errno = error;
  }
  return file;
}

// Reads of a file, a pipe or a device wait for their bytes as they always have.
bool InputReady(int /*file*/, bool /*wait*/) { return true; }

std::int64_t ReadSome(int file, char* buffer, std::size_t size) {
  const std::size_t want = std::min<std::size_t>(size, std::size_t{1} << 30);
  return _read(file, buffer, static_cast<unsigned>(want));
}

std::int64_t ReadAt(int file, std::int64_t offset, char* buffer, std::size_t size) {
  // Where the file's writes go on from, which a read elsewhere must not move.
  const __int64 position = _lseeki64(file, 0, SEEK_CUR);
  if (position < 0 || _lseeki64(file, offset, SEEK_SET) != offset) {
    return -1;
  }
  const std::int64_t got = ReadSome(file, buffer, size);
  const int error = errno;
  if (_lseeki64(file, position, SEEK_SET) != position) {
    return -1;
  }
  errno = error;
  return got;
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

bool IsConsole(int file) {
  const HANDLE handle = HandleOf(file);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

int WriteToConsole(int file, std::u16string_view text) {
  const HANDLE handle = HandleOf(file);
  if (handle == INVALID_HANDLE_VALUE) {
    return EBADF;
  }
  // In pieces: older consoles refuse one write of more than about 64 KB. A surrogate pair
  // stays in one piece, which a console could not show split.
  constexpr std::size_t kPieceSize = 8192;
  std::wstring piece;
  std::size_t at = 0;
  while (at < text.size()) {
    piece.clear();
    while (at < text.size() &&
           (piece.size() < kPieceSize || (text[at] >= 0xDC00 && text[at] <= 0xDFFF))) {
      if (text[at] == u'\n') {
        piece += L'\r';
      }
      piece += static_cast<wchar_t>(text[at++]);
    }
    for (std::size_t done = 0; done < piece.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, piece.data() + done, static_cast<DWORD>(piece.size() - done),
                         &written, nullptr)) {
        return ErrnoOf(GetLastError());
      }
      // A write that moves nothing and names no error would be tried for ever.
      if (written == 0) {
        return EIO;
      }
      done += written;
    }
  }
  return 0;
}

namespace {

// Refuses a reparse point on the way to `path` (the path's own parts, from the first one after
// its root) that someone other than the running user or the administrators owns, which could
// aim the report at another file: EPERM, with the target's `refused_link` and `refused_owner`
// set; else 0. A part that does not exist ends the walk, since nothing lies beyond it.
int RefuseForeignReparsePoints(const std::wstring& path, OutputTarget& target) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return 0;
  }
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return 0;
  }
  full.resize(length);
  std::replace(full.begin(), full.end(), L'/', L'\\');
  std::size_t begin = WindowsRootEnd(full);
  std::string running_user;
  while (begin < full.size()) {
    const std::size_t end = std::min(full.find(L'\\', begin + 1), full.size());
    const std::wstring part = full.substr(0, end);
    begin = end;
    const DWORD attributes = GetFileAttributesW(part.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return 0;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      continue;
    }
    // The reparse point itself, not what it leads to.
    const HANDLE handle =
        CreateFileW(part.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::string owner;
    if (handle != INVALID_HANDLE_VALUE) {
      owner = OwnerOf(handle);
      CloseHandle(handle);
    }
    if (running_user.empty()) {
      running_user = RunningUser();
    }
    if (!MayFollowReparsePoint(owner, running_user)) {
      target.refused_link = NarrowName(part);
      target.refused_owner = AccountName(owner);
      return EPERM;
    }
  }
  return 0;
}

// Splits the path of the file to replace into the target's folder and name.
void SetReplaced(const std::string& path, OutputTarget& target) {
  std::size_t end = path.find_last_of("/\\");
  if (end == std::string::npos && path.size() >= 2 && path[1] == ':') {
    end = 1;
  }
  target.folder_path = end == std::string::npos ? "" : path.substr(0, end + 1);
  target.name = end == std::string::npos ? path : path.substr(end + 1);
}

}  // namespace

int OpenOutputTarget(const std::string& path, OutputTarget& target) {
  target = {};
  SetReplaced(path, target);
  const std::optional<std::wstring> name = WideName(path);
  if (!name) {
    // Creating the temporary file says that no such path exists.
    return 0;
  }
  if (const int error = RefuseForeignReparsePoints(*name, target); error != 0) {
    return error;
  }
  const DWORD attributes = GetFileAttributesW(name->c_str());
  if (IsFolder(attributes)) {
    return EISDIR;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A symbolic link, opened through to its target for the target's full name. One that
    // leads nowhere is replaced itself, as before.
    const HANDLE linked = CreateFileW(name->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (linked == INVALID_HANDLE_VALUE) {
      return 0;
    }
    std::wstring final_name(MAX_PATH + 1, L'\0');
    DWORD length = GetFinalPathNameByHandleW(linked, final_name.data(),
                                             static_cast<DWORD>(final_name.size()), 0);
    if (length >= final_name.size()) {
      final_name.resize(length + 1);
      length = GetFinalPathNameByHandleW(linked, final_name.data(),
                                         static_cast<DWORD>(final_name.size()), 0);
    }
    CloseHandle(linked);
    if (length == 0 || length >= final_name.size()) {
      return ErrnoOf(GetLastError());
    }
    final_name.resize(length);
    // The link's target may lie behind reparse points of its own.
    if (const int error = RefuseForeignReparsePoints(final_name, target); error != 0) {
      return error;
    }
    SetReplaced(NarrowName(final_name), target);
    return 0;
  }
  // Only an open handle tells a device (NUL, CON) or a named pipe from a file, and opening a
  // pipe takes one of its instances: what stands there is opened once, for writing, and kept
  // when it is no file. Nothing there, or a file that this run may not open (a reader holds
  // it), is replaced.
  const HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  if (GetFileType(file) == FILE_TYPE_DISK) {
    CloseHandle(file);
    return 0;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return EIO;
  }
  target.file = descriptor;
  target.folder_path.clear();
  target.name.clear();
  return 0;
}

// Windows holds no folder open: the target is its path.
void CloseOutputTarget(OutputTarget& /*target*/) {}

namespace {

// The temporary file that Ctrl+C, Ctrl+Break or the console's closing removes before the
// program ends. The system calls the handler on a thread of its own, with nothing but what
// lives as long as the program to reach, so this state is global.
struct PendingTemporary {
  std::mutex lock;
  std::wstring path;  // empty when there is none
  // Whether the handler is set, which it stays: with no file pending it does nothing. Only
  // the thread that makes the file reads this.
  bool handler_set = false;
};

PendingTemporary& Pending() {
  static PendingTemporary pending;
  return pending;
}

BOOL WINAPI RemoveTemporaryOnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    PendingTemporary& pending = Pending();
    const std::lock_guard<std::mutex> hold(pending.lock);
    if (!pending.path.empty()) {
      // The file may still be open; it was opened shared for deletion, so it goes once the
      // program has ended and closed it.
      DeleteFileW(pending.path.c_str());
    }
  }
  // The next handler, the system's, ends the program as it would have without this one.
  return FALSE;
}

// A temporary file's name that nobody can foresee, so that nobody can make it first: twelve
// letters and digits from the system's random source.
std::wstring TemporaryName() {
  constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 12> bytes{};
  if (!SystemFunction036(bytes.data(), static_cast<ULONG>(bytes.size()))) {
    // CREATE_NEW still keeps the run from writing into a file that someone made first.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t seed =
        static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32);
    for (unsigned char& byte : bytes) {
      seed = seed * 6364136223846793005U + 1442695040888963407U;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::wstring name = L".hc";
  for (const unsigned char byte : bytes) {
    name += kLetters[byte % kLetters.size()];
  }
  return name + L".tmp";
}

}  // namespace

int CreateTemporaryFile(const OutputTarget& target, std::string& name) {
  const std::optional<std::wstring> folder = WideName(target.folder_path);
  if (!folder) {
    errno = ENOENT;
    return -1;
  }
  PendingTemporary& pending = Pending();
  if (!pending.handler_set) {
    pending.handler_set = SetConsoleCtrlHandler(RemoveTemporaryOnInterrupt, TRUE) != 0;
  }
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::wstring file_name = TemporaryName();
    const std::wstring path = *folder + file_name;
    const std::lock_guard<std::mutex> hold(pending.lock);
    // Shared for deletion, which the console handler needs while the file is open.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        continue;
      }
      errno = ErrnoOf(error);
      return -1;
    }
    // Binary: the file holds what the program wrote, line feeds included, whoever reads it.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(file);
      DeleteFileW(path.c_str());
      errno = EIO;
      return -1;
    }
    pending.path = path;
    name = NarrowName(file_name);
    return descriptor;
  }
  errno = EEXIST;
  return -1;
}

void ForgetTemporaryFile() {
  PendingTemporary& pending = Pending();
  const std::lock_guard<std::mutex> hold(pending.lock);
  pending.path.clear();
}

void RemoveTemporaryFile() {
  PendingTemporary& pending = Pending();
  const std::lock_guard<std::mutex> hold(pending.lock);
  if (!pending.path.empty()) {
    DeleteFileW(pending.path.c_str());
    pending.path.clear();
  }
}

int SyncAndClose(int file) {
  int error = _commit(file) == 0 ? 0 : errno;
  if (_close(file) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

int CloseWritten(int file) { return _close(file) == 0 ? 0 : errno; }

int RenameOver(const OutputTarget& target, const std::string& temporary) {
  const std::optional<std::wstring> from_name = WideName(target.folder_path + temporary);
  const std::optional<std::wstring> to_name = WideName(target.folder_path + target.name);
  if (!from_name || !to_name) {
    return ENOENT;
  }
  // A collector that is reading the old file holds it open for a moment, and Windows refuses
  // to replace a file open without delete sharing (access denied or a sharing violation,
  // depending on how it was opened): short waits, for about a second in all, let it finish.
  constexpr int kTries = 20;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (MoveFileExW(from_name->c_str(), to_name->c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    error = GetLastError();
    // A folder in the file's place is refused as access denied, which would send an
    // administrator to check access rights; say what Linux says, and do not wait for it.
    if (error == ERROR_ACCESS_DENIED && IsFolder(GetFileAttributesW(to_name->c_str()))) {
      return EISDIR;
    }
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
      break;
    }
    Sleep(50);
  }
  return ErrnoOf(error);
}

int CreateScratchFile() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length > folder.size()) {
    errno = ENOENT;
    return -1;
  }
  folder.resize(length);
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::wstring name = folder + L"halvecote-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(attempt) + L".tmp";
    // Removed by the system once closed, whatever ends the program.
    const int file = _wopen(
        name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED,
        _S_IREAD | _S_IWRITE);
    if (file >= 0 || errno != EEXIST) {
      return file;
    }
  }
  return -1;
}

int Rewind(int file) { return _lseeki64(file, 0, SEEK_SET) == 0 ? 0 : errno; }

std::optional<FolderListing> ListFolder(const std::string& folder) {
  const std::optional<std::wstring> name = WideName(folder);
  if (!name) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::wstring pattern = *name;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file in the folder's place gives "not found" or "invalid name", as Linux says
    // ENOTDIR.
    const DWORD attributes = GetFileAttributesW(name->c_str());
    errno =
        attributes != INVALID_FILE_ATTRIBUTES && !IsFolder(attributes) ? ENOTDIR : ErrnoOf(error);
    return std::nullopt;
  }
  FolderListing entries;
  do {
    const std::wstring_view found_name = found.cFileName;
    if (found_name == L"." || found_name == L"..") {
      continue;
    }
    const DWORD attributes = found.dwFileAttributes;
    entries.Add(NarrowName(found.cFileName), IsFolder(attributes),
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0);
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  entries.Sort();
  return entries;
}

std::optional<FileStatus> StatusOf(int file) {
  BY_HANDLE_FILE_INFORMATION information;
  const HANDLE handle = HandleOf(file);
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  // FILETIME counts 100-nanosecond steps from 1601, 11,644,473,600 seconds before 1970.
  const std::int64_t steps = (std::int64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                             information.ftLastWriteTime.dwLowDateTime;
  return FileStatus{
      (std::int64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
      (steps - std::int64_t{116444736000000000}) * 100,
      !IsFolder(information.dwFileAttributes) && GetFileType(handle) == FILE_TYPE_DISK};
}

WriteAccess WritableByOthers(int file) {
  const HANDLE handle = HandleOf(file);
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  return HandleWritableByOthers(handle, false);
}

namespace {

WriteAccess FolderAccess(const std::string& folder) {
  const std::optional<std::wstring> name = WideName(folder);
  if (!name) {
    return {};
  }
  // Reading the permissions needs no other right; a folder opens only with backup semantics.
  const HANDLE handle = CreateFileW(name->c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  WriteAccess answer = HandleWritableByOthers(handle, true);
  CloseHandle(handle);
  return answer;
}

}  // namespace

OthersMayWrite FolderWritableByOthers(const std::string& folder) {
  return FolderAccess(folder).writable;
}

namespace {

// The way to a file, walked by PathWritableByOthers: each folder's DACL from the root down,
// and each reparse point's own, since whoever may change one may lead the path elsewhere.

// How much of an absolute path is its root: "C:\" or "\\server\share\"; 0 for a path that
// has none of those.
std::size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    return 3;
  }
  if (path.starts_with(L"\\\\")) {
    const std::size_t server_end = path.find(L'\\', 2);
    const std::size_t share_end =
        server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? 0 : share_end + 1;
  }
  return 0;
}

// The path that the system resolves `name` to, every reparse point on the way followed, in
// the form that RootLength knows; nothing when it cannot be opened.
std::optional<std::wstring> ResolvedName(const std::wstring& name) {
  const HANDLE handle = CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::wstring resolved(MAX_PATH + 1, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) {
    return std::nullopt;
  }
  resolved.resize(length);
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    return L"\\" + resolved.substr(7);
  }
  return resolved.starts_with(L"\\\\?\\") ? resolved.substr(4) : resolved;
}

// The DACL of the reparse point `name` itself, not of what it leads to.
WriteAccess ReparsePointWritableByOthers(const std::wstring& name, bool folder) {
  const HANDLE handle =
      CreateFileW(name.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {};
  }
  WriteAccess answer = HandleWritableByOthers(handle, folder);
  CloseHandle(handle);
  return answer;
}

struct PathWalk {
  PathAccess access;
  bool unknown = false;        // a part could not be asked
  bool reparse_found = false;  // the path leads through a reparse point
  bool file_is_reparse_point = false;

  void Record(WriteAccess answer, WritablePart part) {
    part.writers = std::move(answer.writers);
    if (answer.writable == OthersMayWrite::kUnknown) {
      unknown = true;
    } else if (answer.writable == OthersMayWrite::kYes &&
               std::find(access.parts.begin(), access.parts.end(), part) == access.parts.end()) {
      access.parts.push_back(std::move(part));
    }
  }

  // Each folder of the absolute path `full`, from its root, and each name in it. The folder
  // that holds the file is the policy's own folder unless `elsewhere`: the file itself is a
  // reparse point to a file in another.
  void Walk(const std::wstring& full, bool elsewhere) {
    const std::size_t root = RootLength(full);
    if (root == 0 || root >= full.size()) {
      unknown = true;
      return;
    }
    std::size_t end = root;
    while (true) {
      const std::wstring folder = full.substr(0, end == root ? root : end - 1);
      const std::size_t next = full.find(L'\\', end);
      const bool last = next == std::wstring::npos;
      Record(FolderAccess(NarrowName(folder)),
             last && !elsewhere
                 ? WritablePart{}
                 : WritablePart{WritablePart::Kind::kFolderOnPath, NarrowName(folder), {}});
      const std::wstring entry = full.substr(0, last ? full.size() : next);
      const DWORD attributes = GetFileAttributesW(entry.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        unknown = true;
        return;
      }
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reparse_found = true;
        Record(ReparsePointWritableByOthers(entry, IsFolder(attributes)),
               {WritablePart::Kind::kLink, NarrowName(entry), {}});
      }
      if (last) {
        file_is_reparse_point = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return;
      }
      end = next + 1;
    }
  }
};

}  // namespace

PathAccess PathWritableByOthers(const std::string& path) {
  PathWalk walk;
  const std::optional<std::wstring> name = WideName(path);
  std::wstring full(MAX_PATH + 1, L'\0');
  DWORD length = 0;
  if (name) {
    length = GetFullPathNameW(name->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
      full.resize(length + 1);
      length =
          GetFullPathNameW(name->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
  }
  if (length == 0 || length >= full.size()) {
    walk.unknown = true;
  } else {
    full.resize(length);
    std::replace(full.begin(), full.end(), L'/', L'\\');
    walk.Walk(full, false);
    // Where a reparse point leads, the folders of the target are on the way too.
    if (walk.reparse_found) {
      const std::optional<std::wstring> resolved = ResolvedName(full);
      if (resolved) {
        walk.Walk(*resolved, walk.file_is_reparse_point);
      } else {
        walk.unknown = true;
      }
    }
  }
  walk.access.writable = !walk.access.parts.empty() ? OthersMayWrite::kYes
                         : walk.unknown             ? OthersMayWrite::kUnknown
                                                    : OthersMayWrite::kNo;
  return std::move(walk.access);
}

// Each path walked as it is: the walk holds no folder open to share.
class PathWalks::Walks {};

PathWalks::PathWalks() = default;

PathWalks::~PathWalks() = default;

PathAccess PathWalks::Of(const std::string& path) { return PathWritableByOthers(path); }

WriteHold WriteHoldOf(int file) {
  const HANDLE handle = HandleOf(file);
  if (handle == INVALID_HANDLE_VALUE) {
    return WriteHold::kUnknown;
  }
  // The same file opened again, for reading, letting others read or delete it but not write:
  // Windows refuses that while any handle has it open for writing. The file is asked about
  // through the handle rather than its name, which may by now name a dump renamed over it.
  // Closed at once, so a writer that opens the file is refused for no longer than that.
  const HANDLE probe = ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return WriteHold::kFree;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? WriteHold::kHeld : WriteHold::kUnknown;
}

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Pause(std::int64_t nanoseconds) { Sleep(static_cast<DWORD>(nanoseconds / 1000000)); }

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Windows keeps its zones in the registry, which the C runtime reads: it is asked each time.
TimeZone MachineTimeZone() { return SystemTimeZone(); }

std::optional<std::tm> LocalTime(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  if (localtime_s(&local, &seconds) != 0) {
    return std::nullopt;
  }
  return local;
}

// strerror may share one buffer between threads, and the fleet's workers ask too.
std::string ErrorText(int error) {
  std::array<char, 256> buffer{};
  if (strerror_s(buffer.data(), buffer.size(), error) != 0) {
    return "Unknown error " + std::to_string(error);
  }
  return buffer.data();
}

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
  return NarrowName(name);
}

unsigned UsableCpuCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace halvecote::platform
