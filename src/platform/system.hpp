// The system calls the program makes, one definition per platform: system_posix.cpp and
// system_windows.cpp, of which the build compiles one. Nothing else in the program includes a
// system header; what little else differs between the platforms asks kIsWindows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_zone.hpp"

namespace halvecote::platform {

// True in the Windows build.
extern const bool kIsWindows;

// Ends `folder` in a separator, unless it ends in one already ('/', and on Windows '\\' too),
// so that a file's name can follow it.
inline void EndWithSeparator(std::string& folder) {
  if (!folder.ends_with('/') && !(kIsWindows && folder.ends_with('\\'))) {
    folder += kIsWindows ? '\\' : '/';
  }
}

// Opens a file for reading in binary mode; the descriptor, or -1 with errno set. On Windows
// `path` is UTF-8 (the command line arrives as UTF-16 and is converted), so names outside the
// ANSI code page open too; a path that is no UTF-8 opens nothing. Elsewhere the bytes of
// `path` are the name as they stand.
int OpenForReading(const std::string& path);
// One read or write on a descriptor: the bytes moved, 0 at the end of the input, or -1 with
// errno set. Large requests may move fewer bytes.
std::int64_t ReadSome(int file, char* buffer, std::size_t size);
std::int64_t WriteSome(int file, const char* data, std::size_t size);
void CloseFile(int file);

// Whether `file` is a Windows console, which shows text only when given it as UTF-16: bytes
// written to it are read in the console's code page, so UTF-8 would show as other
// characters. Never elsewhere, where a terminal takes the bytes as they are.
bool IsConsole(int file);
// Writes `text` whole to the console `file`, each line feed as CR LF as the C runtime writes
// a line; 0, or an errno value (ENOTTY where there are no consoles).
int WriteToConsole(int file, std::u16string_view text);

// Creates a file for writing that must not exist yet, with the permissions a new file gets
// (on POSIX 0666 less the umask), in binary mode; the descriptor, or -1 with errno set (EEXIST
// when something is already there). `path` is taken as OpenForReading takes it.
int CreateForWriting(const std::string& path);
// Puts what was written to an open file on the disk and closes it; 0, or the errno value of
// what failed (a full disk may show only here). The file is closed either way.
int SyncAndClose(int file);
// Renames the file `from` to `to`, replacing whatever file stands there in one step, so a reader
// of `to` sees the old file or the new one and never a part of either; 0, or an errno value.
// Both must be in the same folder.
int RenameOver(const std::string& from, const std::string& to);
// Creates a file in the system's temporary folder (TMPDIR, else /tmp; on Windows the user's
// temporary folder), open for reading and writing, which is gone once it is closed; the
// descriptor, or -1 with errno set. For what is written now and read back before the program
// ends.
int CreateScratchFile();
// Moves an open file's position back to its start; 0, or an errno value.
int Rewind(int file);
// Removes a file; failure is ignored, since it only tidies up after another failure.
void RemoveFile(const std::string& path);
// The running program's process id, which keeps the temporary names of two runs apart.
std::int64_t ProcessId();

// The names of the regular files in a folder (a symbolic link counts as what it points to),
// sorted bytewise; nothing, with errno set, when `folder` is no folder that can be listed
// (ENOTDIR for a file). Not recursive. `folder` is taken as OpenForReading takes it.
std::optional<std::vector<std::string>> RegularFilesIn(const std::string& folder);

// What the system says of an open file: its size and when it was last written.
struct FileStatus {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  bool regular = true;        // false for a pipe, a FIFO or a device, which hold no dump
  bool operator==(const FileStatus&) const = default;
};
// The status of an open descriptor, or nothing when the system does not tell.
std::optional<FileStatus> StatusOf(int file);

// Whether any process, this one included, holds a file open for writing, as the system tells.
enum class WriteHold {
  kFree,     // nothing has it open for writing
  kHeld,     // something does: what it holds may be half written
  kUnknown,  // the system cannot say: not a regular file, a network file system, or (on
             // Linux) a file that is neither this user's nor read by root
};
// Asks whether any process holds the file open on the descriptor `file` open for writing. On
// Linux by taking a read lease on the descriptor, which `file` must be open for reading only,
// and giving it up at once; on Windows by opening the file a second time, denying others
// write access, and closing it at once. Either way a writer opening the file in that moment
// waits for it (Linux) or, on Windows, is refused: the question lasts a few microseconds.
WriteHold WriteHoldOf(int file);

// The wall clock, in nanoseconds since the epoch, comparable with FileStatus::modified.
std::int64_t NowNanoseconds();
// Waits for about that many nanoseconds.
void Pause(std::int64_t nanoseconds);

// The standard input, output and error descriptors.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The present moment, in seconds since the epoch.
std::int64_t Now();
// The local time of a moment in the machine's time zone (or TZ), or nothing when the C library
// cannot convert it.
std::optional<std::tm> LocalTime(std::int64_t moment);
// The machine's time zone (or TZ), as the C library knows it.
inline TimeZone SystemTimeZone() { return TimeZone(&LocalTime); }

// The system's text for an errno value.
std::string ErrorText(int error);

// The computer's name as the network knows it (on Windows its DNS host name, as UTF-8), or
// nothing when the system does not tell.
std::optional<std::string> HostName();

}  // namespace halvecote::platform
