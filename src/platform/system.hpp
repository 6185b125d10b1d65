// The system calls the program makes, one definition per platform: system_posix.cpp and
// system_windows.cpp (with security_windows.cpp), of which the build compiles one. Nothing
// else in the program includes a system header; what little else differs between the
// platforms asks kIsWindows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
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
//
// The open waits for no one. Where another process holds a lease on the file (Linux), whose
// owner may keep an opener waiting for 45 s, it fails at once with EWOULDBLOCK. A FIFO opens
// whether or not a writer has it, and a FIFO or a device stays non-blocking (see InputReady):
// ReadSome then gives -1 with EAGAIN while a writer has written nothing yet, and 0 while no
// writer has opened it. A regular file reads as any file does. On Windows, where neither
// happens, reads wait as they always do.
int OpenForReading(const std::string& path);
// Whether a read of `file`, opened by OpenForReading, would find bytes or the end of the input
// now rather than have to wait for its writer; with `wait`, waits for that first, as long as
// it takes. Always true for a regular file, and on Windows.
bool InputReady(int file, bool wait);
// One read or write on a descriptor: the bytes moved, 0 at the end of the input, or -1 with
// errno set. Large requests may move fewer bytes.
std::int64_t ReadSome(int file, char* buffer, std::size_t size);
std::int64_t WriteSome(int file, const char* data, std::size_t size);
// One read of the regular file `file` at `offset` from its start: the bytes read, 0 at the
// end, or -1 with errno set. The file's position, where reads and writes go on, stays where it
// was.
std::int64_t ReadAt(int file, std::int64_t offset, char* buffer, std::size_t size);
void CloseFile(int file);

// Whether `file` is a Windows console, which shows text only when given it as UTF-16: bytes
// written to it are read in the console's code page, so UTF-8 would show as other
// characters. Never elsewhere, where a terminal takes the bytes as they are.
bool IsConsole(int file);
// Writes `text` whole to the console `file`, each line feed as CR LF as the C runtime writes
// a line; 0, or an errno value (ENOTTY where there are no consoles).
int WriteToConsole(int file, std::u16string_view text);
// The path of the file `name` in the folder that holds `path`: `path` up to its last separator
// ('/', and on Windows '\\' too, or the colon of a drive, "C:"), or `name` alone when `path`
// has none.
inline std::string SiblingPath(const std::string& path, const std::string& name) {
  std::size_t end = path.find_last_of(kIsWindows ? "/\\" : "/");
  if (end == std::string::npos && kIsWindows && path.size() >= 2 && path[1] == ':') {
    end = 1;
  }
  return end == std::string::npos ? name : path.substr(0, end + 1) + name;
}

// Where a report written to a path goes.
struct OutputTarget {
  // What stands at the path, opened for writing, when it is no regular file (a device, a FIFO)
  // and so is written as it stands; -1 when the report replaces a file.
  int file = -1;
  // Otherwise the folder that holds the file that the report replaces, opened once so that no
  // folder renamed or linked meanwhile can send the new file elsewhere: the path's own, or,
  // when its last part is a symbolic link, that of the file at the end of the link's chain,
  // which need not exist yet. -1 on Windows, which works with `folder_path`.
  int folder = -1;
  std::string folder_path;  // that folder, ending in a separator; empty for the current one
  std::string name;         // the file's name in it
  // A link that was not followed, and its owner's name: set when OpenOutputTarget refused it.
  std::string refused_link;
  std::string refused_owner;
};
// Finds where a report for `path` goes without ever writing a regular file in place: as a
// shell's ">" would, a device or FIFO is opened and written, and a symbolic link leads to its
// target; a regular file, or none, is to be replaced. A link is followed only as link_rule.hpp
// allows, in every part of the path (on Windows: every reparse point on the way), and a device
// or FIFO only when every link on the way is the running user's own; a refused link sets
// `refused_link` and `refused_owner` and gives EPERM. A FIFO without a reader gives ENXIO at
// once rather than waiting for one. 0, or an errno value: EISDIR for a folder, ELOOP for links
// that lead round, what opening a device says (ENXIO for a socket). On Windows only a link
// whose target exists is followed. `path` is taken as OpenForReading takes it. The target
// holds the folder open until CloseOutputTarget.
int OpenOutputTarget(const std::string& path, OutputTarget& target);
// Closes the folder that OpenOutputTarget opened (not `file`).
void CloseOutputTarget(OutputTarget& target);

// Creates a file for writing in the folder of `target`, under a name nobody can foresee or
// take first, which it sets in `name`: hidden, ".hc<random>.tmp". It has the permissions and
// (where the system lets the user give it away) the owner of the file it is to replace, or,
// when there is none, those of a new file (on POSIX 0644 less the umask); binary mode. The
// descriptor, or -1 with errno set. Until ForgetTemporaryFile, a signal that ends the program,
// SIGTERM, SIGINT or SIGHUP (on Windows Ctrl+C, Ctrl+Break or the console's closing), removes
// the file first, and the program still ends by that signal; a signal that the program
// ignores stays ignored. For the one temporary file of a run: a second one takes the first
// one's place.
int CreateTemporaryFile(const OutputTarget& target, std::string& name);
// The file CreateTemporaryFile made has been renamed or removed: signals remove nothing more.
void ForgetTemporaryFile();
// Removes the file CreateTemporaryFile made, if it is still there, without allocating (also
// for a program that ends without unwinding: memory run out where no exception may pass), and
// forgets it.
void RemoveTemporaryFile();
// Puts what was written to an open file on the disk and closes it; 0, or the errno value of
// what failed (a full disk may show only here). The file is closed either way.
int SyncAndClose(int file);
// Closes a file that was written to, with nothing to put on a disk (a device, a FIFO); 0, or
// the errno value of the close.
int CloseWritten(int file);
// Renames the file `temporary` of the folder of `target` to the target's name, replacing
// whatever file stands there in one step, so a reader sees the old file or the new one and
// never a part of either; 0, or an errno value.
int RenameOver(const OutputTarget& target, const std::string& temporary);
// Creates a file in the system's temporary folder (TMPDIR, else /tmp; on Windows the user's
// temporary folder), open for reading and writing, which is gone once it is closed; the
// descriptor, or -1 with errno set. For what is written now and read back before the program
// ends. Where the system can, the file never has a name (Linux's O_TMPFILE); otherwise it is
// made under a name nobody can foresee, that nobody else may open, and on POSIX unlinked at
// once: another user, however the folder is shared, can neither read it nor make it first.
int CreateScratchFile();
// Moves an open file's position back to its start; 0, or an errno value.
int Rewind(int file);

// What a folder holds under one name: a regular file or a folder (a symbolic link counts as
// what it points to, and says it is one).
struct FolderEntry {
  std::string name;
  bool folder = false;
  bool link = false;    // a symbolic link, or on Windows a reparse point: a walk stays out
  bool hidden = false;  // Windows' hidden or system attribute; never set on POSIX
  bool operator==(const FolderEntry&) const = default;
};

// A folder's entries, held compactly: every name in one block of text, each with its kinds in
// a word of its own. A large folder is sorted a part at a time, each part waiting in a scratch
// file (CreateScratchFile), and the parts are merged as the entries are read: a folder of a
// million dumps is listed in a few hundred kilobytes.
class FolderListing {
 public:
  FolderListing() = default;
  // The entries given, in their order; not explicit, as a listing is what tests make.
  FolderListing(const std::vector<FolderEntry>& entries);  // NOLINT(google-explicit-constructor)
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  void Add(std::string_view name, bool folder, bool link, bool hidden);
  // Puts the entries in bytewise order of their names.
  void Sort();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The next entry, from the first on; false after the last, or when the entries that waited
  // in the scratch file could not be written or read back (error()).
  bool Next(FolderEntry& entry);
  // The errno value of the scratch file that failed; 0 while none has.
  int error() const { return error_; }

 private:
  static constexpr int kFolderBit = 63;
  static constexpr int kLinkBit = 62;
  static constexpr int kHiddenBit = 61;
  static constexpr std::uint64_t kStartMask = (std::uint64_t{1} << kHiddenBit) - 1;

  // A sorted part in the scratch file, as it is read back.
  struct Part {
    std::uint64_t at = 0;   // where its next entry starts in the file
    std::uint64_t end = 0;  // where it ends
    std::string buffer;     // what was last read of it, from `buffer_at`
    std::uint64_t buffer_at = 0;
    FolderEntry head;  // its next entry, taken from the file
  };

  const char* NameAt(std::uint64_t entry) const;
  FolderEntry EntryAt(std::size_t at) const;
  void Hold(std::string_view name, bool folder, bool link, bool hidden);
  // Sorts the entries held and writes them to the scratch file as a part.
  void SpillPart();
  // Takes a part's next entry into its head; false at its end or when the file failed.
  bool ReadHead(Part& part);
  void Release();

  std::string names_;  // each name ended by a NUL, which no file's name holds
  // Each entry: where its name starts in `names_`, its kinds in the top bits.
  std::vector<std::uint64_t> entries_;
  std::size_t count_ = 0;    // the entries in all, held or written
  std::size_t next_ = 0;     // the next of `entries_` to hand out, when nothing was written
  int scratch_ = -1;         // the scratch file, once a part is written to it
  bool held_whole_ = false;  // no scratch file could be made: every entry is held
  std::uint64_t written_ = 0;
  std::vector<Part> parts_;
  std::vector<std::size_t> heap_;  // the parts that have a head, the least name first
  int error_ = 0;
};

// The regular files and folders in a folder, sorted bytewise by name, without "." and "..";
// what is neither (a device, a pipe, a dangling link) is left out. Nothing, with errno set,
// when `folder` is no folder that can be listed (ENOTDIR for a file). Not recursive. `folder`
// is taken as OpenForReading takes it.
std::optional<FolderListing> ListFolder(const std::string& folder);

// What the system says of an open file: its size and when it was last written.
struct FileStatus {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  bool regular = true;        // false for a pipe, a FIFO or a device, which hold no dump
  bool operator==(const FileStatus&) const = default;
};
// The status of an open descriptor, or nothing when the system does not tell.
std::optional<FileStatus> StatusOf(int file);

// Whether anyone but the administrators may change a file or folder. On POSIX the
// administrators are root and the running user: a file owned by anyone else, or writable by
// its group or by others, is kYes (a POSIX ACL that grants write shows in the group bits).
// On Windows they are Administrators, SYSTEM, TrustedInstaller and the owner (unless a group
// of every user owns it): an entry of the DACL that lets anyone else write the file, replace
// it through its folder or rewrite its permissions is kYes, and so is a missing DACL
// (write_access.hpp holds both rules, which the tests run on every platform). kUnknown when
// the question cannot be asked: a call failed, or the file system keeps no permissions.
enum class OthersMayWrite { kNo, kYes, kUnknown };
// Who they are, when OthersMayWrite is kYes: enough to name them to the person who must mend
// it, and for MendCommand (write_access.hpp) to say how.
struct Writers {
  // As people read it: "every user", "its owner nobody (uid 65534)", "group staff (gid 50)"
  // joined by "and"; on Windows the accounts and groups, "NT AUTHORITY\Authenticated Users".
  std::string who;
  // What shows it, when something does: "mode 0666" (POSIX).
  std::string why;
  bool foreign_owner = false;     // POSIX: the owner is one of them
  bool mode_writable = false;     // POSIX: the mode lets the group or others write
  std::vector<std::string> sids;  // Windows: the SIDs of the entries that let them
  bool operator==(const Writers&) const = default;
};
struct WriteAccess {
  OthersMayWrite writable = OthersMayWrite::kUnknown;
  Writers writers;  // with kYes
};
// Of an open descriptor: the file that is read, whatever its name stands for by now.
WriteAccess WritableByOthers(int file);
// What OpenForReading can tell of the file it opened from the one look it takes at it, so
// that a reader who asks these at once asks the system nothing more: its status and who may
// write it, as StatusOf and WritableByOthers would say. `looked` is false where the open takes
// no look (Windows), and the caller asks those.
struct OpenedFile {
  bool looked = false;
  std::optional<FileStatus> status;
  WriteAccess writable;
};
// OpenForReading, and fills `opened` (left as it is when the open fails).
int OpenForReading(const std::string& path, OpenedFile& opened);
// Of the folder at `folder`, taken as OpenForReading takes a path.
OthersMayWrite FolderWritableByOthers(const std::string& folder);
// Something on the way to a file that others than the administrators may change, and so
// replace what the file's path leads to.
struct WritablePart {
  enum class Kind {
    kFolder,        // the folder that the file's path names it in
    kFolderOnPath,  // a folder above that one, or one that a link on the way leads through
    kLink,          // a symbolic link on the way (on Windows a reparse point)
  };
  Kind kind = Kind::kFolder;
  // For kFolderOnPath and kLink, as the walk reached it: absolute, with the links before it
  // resolved. Empty for kFolder, which callers name as the file's path names it.
  std::string path;
  Writers writers;
  bool operator==(const WritablePart&) const = default;
};
struct PathAccess {
  OthersMayWrite writable = OthersMayWrite::kUnknown;
  std::vector<WritablePart> parts;  // with kYes, each part that others may change, as met
};
// Of every folder from the root to the file at `path` and every link on the way, each link's
// target walked in turn (from the root when absolute, a relative path from the working
// folder's). POSIX: a folder lets others replace what is in it as FolderWritableByOthers
// says, except that a sticky folder of root or the running user, above the file's own folder,
// keeps others from an entry that root or the running user owns; a link owned by anyone else
// is theirs to replace. kUnknown, unless something was already found, when a part cannot be
// looked at or links lead round (more than 40, as the kernel counts). Windows: each folder's
// DACL from the drive's root, and each reparse point's own, then the folders of the path that
// the system resolves the file to. The file's own permissions are WritableByOthers' question.
PathAccess PathWritableByOthers(const std::string& path);
// PathWritableByOthers for the files of one run, which are most often named in one folder. On
// POSIX the way to a file's folder is walked once while this lives, for the first file named
// in it, and that folder is held open: a later file named in it is looked up there, the very
// folder judged, and only its own name, and any link it is, is walked anew (FolderWalks,
// write_access.hpp). On Windows each path is walked as PathWritableByOthers walks it.
class PathWalks {
 public:
  PathWalks();
  PathWalks(const PathWalks&) = delete;
  PathWalks& operator=(const PathWalks&) = delete;
  PathWalks(PathWalks&&) = delete;
  PathWalks& operator=(PathWalks&&) = delete;
  ~PathWalks();

  // What PathWritableByOthers says of `path`.
  PathAccess Of(const std::string& path);

 private:
  class Walks;  // each platform's; made at the first path
  std::unique_ptr<Walks> walks_;
};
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
// The machine's time zone (or TZ), as the C library knows it: asked anew at each conversion,
// so it follows TZ as the C library does (tests change it between readings).
inline TimeZone SystemTimeZone() { return TimeZone(&LocalTime); }
// The machine's time zone (or TZ) as it stands now, read once for the whole run: on POSIX the
// zone file that TZ names (a path, or a name under /usr/share/zoneinfo; /etc/localtime
// without TZ), read into its changes (base/zone_rules.hpp), which every thread then reads
// without the C library's lock. A zone that way cannot read (a TZ rule written out, TZDIR
// set, a file it does not accept), and every zone on Windows, is SystemTimeZone().
TimeZone MachineTimeZone();

// The system's text for an errno value; safe to ask from any thread.
std::string ErrorText(int error);

// The computer's name as the network knows it (on Windows its DNS host name, as UTF-8), or
// nothing when the system does not tell.
std::optional<std::string> HostName();

// How many CPUs this process may run on: those of its affinity (on Linux the set that taskset
// or a cgroup's cpuset leaves it; on Windows the process's affinity mask, within its processor
// group), at least 1. The machine's online CPUs where the system keeps no such set.
unsigned UsableCpuCount();

}  // namespace halvecote::platform
