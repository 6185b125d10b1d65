// Helpers for the few tests that need real files, a fixed time zone or the built program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/attribute_table.hpp"
#include "base/time_zone.hpp"
#include "check/compliance_check.hpp"
#include "input/message_log.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"

namespace halvecote::test {

// The report's fixed lines.
inline constexpr char kHeader[] =
    "                  Attribute Name             Desired Value              Actual Value\n";
inline constexpr char kOlderTitle[] = "------ Non Compliant / Older Version ------\n";
inline constexpr char kNewerTitle[] = "------ Non Compliant / Newer Version ------\n";

// One report line, written out independently of the report's own code: the three texts
// right-aligned in 32, 25 and 25 columns, longer texts whole.
std::string Row(const std::string& name, const std::string& desired, const std::string& actual);

// Everything `write` writes to the output it is handed, which keeps it in memory.
template <typename Write>
std::string Written(Write&& write) {
  StringOutput out;
  write(out);
  return out.text();
}

// The code units of `text` as bytes in one byte order, without a byte order mark. Unpaired
// surrogates are written as they stand, which no UTF-8 text can say.
std::string Utf16Bytes(std::u16string_view text, bool big_endian);

// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A table loaded from definition text (no references), for the readers' and rules' tests.
AttributeTable DefinedTable(std::string_view definitions);

// What stands at a path for a check held in memory: a text that reads whole, or a text that
// fails after some bytes; a path with nothing cannot be opened (ENOENT). Who may write it and
// its folder is unknown unless given, and so are its size and time.
struct FakeFile {
  std::string text;
  std::size_t fail_after = std::string::npos;
  platform::OthersMayWrite writable = platform::OthersMayWrite::kUnknown;
  platform::OthersMayWrite folder_writable = platform::OthersMayWrite::kUnknown;
  std::optional<platform::FileStatus> status = std::nullopt;
  bool hidden = false;  // Windows' hidden or system attribute, as a folder's listing gives it
};

// Files held in memory for a check, at the paths that FakePaths() names: "refs", "defs" and
// "status".
class FakeDisk {
 public:
  std::map<std::string, FakeFile> files;

  // Folders that cannot be listed, and the errno value their listing fails with.
  std::map<std::string, int> unlistable;

  // Opens the files above; the disk must outlive what it opens.
  FileOpener Opener();
  // Lists a folder as platform::ListFolder does: the folders are those that the files'
  // paths lead through ('/' separated; "" and "." for the top), sorted by name; a file's
  // path gives ENOTDIR and a path with nothing under it ENOENT.
  std::function<std::optional<platform::FolderListing>(const std::string&)> Lister();
};
InputFiles FakePaths();

// A whole check over the files on `disk`, at `now` in `zone`, keeping every message.
CheckOutcome CheckFakeDisk(FakeDisk& disk, const TimeZone& zone, std::int64_t now,
                           const ReferenceVersions& given = {});

// The kept messages as text mode prints them, a line each.
std::string Joined(const MessageLog& messages);

// What a test stages at one name of its scratch folder: a file of these bytes, written
// whole, or a folder.
class Staged {
 public:
  // A file; not explicit, since a file is what is staged nearly always.
  Staged(std::string bytes) : bytes_(std::move(bytes)) {}
  Staged(const char* bytes) : bytes_(bytes) {}
  static Staged Folder();

  // Gives the file this modification time (seconds since the epoch, whole) instead of the
  // moment it is written: an old dump.
  Staged& ModifiedAt(std::time_t moment);

  bool folder() const { return folder_; }
  const std::string& bytes() const { return bytes_; }
  std::optional<std::time_t> modified() const { return modified_; }

 private:
  bool folder_ = false;
  std::string bytes_;
  std::optional<std::time_t> modified_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // Stages `what` at `name` in the folder, where the program run there finds an input file of
  // that name (DefaultFilePath); `name` may lead through subfolders, which are made. A file
  // there before is replaced. Whatever the umask, the file gets mode 0644 and the folders
  // made 0755. Returns the path; throws when the file cannot be written.
  std::string Stage(const std::string& name, const Staged& what) const;

 private:
  std::string path_;
};

// "YYYY-MM-DD hh:mm:ss" as broken-down fields (daylight saving unknown), read by the C library
// alone.
std::tm Fields(const std::string& text);
// The same fields read as UTC: seconds since the epoch, by timegm; an empty text is no moment.
std::optional<std::int64_t> Utc(const std::string& text);

// From its moment (UTC, as Utc reads it) on, the clocks stand `offset` seconds east of UTC.
struct ZoneChange {
  std::string moment;
  std::int64_t offset;
};

// A zone of the test's own: `offset` seconds east of UTC until the first of `changes`, which
// come in order.
TimeZone ZoneWithChanges(std::int64_t offset, const std::vector<ZoneChange>& changes);

// The bytes of a zone file of version 2: clocks `offset` seconds east of UTC until the first
// of `changes` (moment, offset), which come in order, and after the last, `rule` (a TZ rule as
// a zone file's last line holds it; empty for none: the last change's offset holds).
std::string ZoneFile(std::int64_t offset,
                     const std::vector<std::pair<std::int64_t, std::int64_t>>& changes,
                     std::string_view rule = {});

// ZoneWithChanges read from such a file into its changes (base/zone_rules.hpp), as the
// program reads the machine's zone, rather than asked of a function.
TimeZone ZoneFileWithChanges(std::int64_t offset, const std::vector<ZoneChange>& changes);

// New York's clocks in 2026: summer time from March 8, 2:00 EST, to November 1, 2:00 EDT.
TimeZone Eastern2026();

// Sets TZ for the life of the object, so local time is that of a known zone.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_zone_;
  std::string old_zone_;
};

// Points the scratch files (platform::CreateScratchFile) at a folder that is not there, for
// the life of the object, so that none can be made.
class NoScratchFiles {
 public:
  NoScratchFiles();
  ~NoScratchFiles();
  NoScratchFiles(const NoScratchFiles&) = delete;
  NoScratchFiles& operator=(const NoScratchFiles&) = delete;

 private:
  std::optional<std::string> old_;
};

struct ProgramResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended the program; 0 when it exited
};

// Where a run's standard output goes.
enum class Output {
  kCaptured,    // a file, read back into ProgramResult::out
  kFull,        // /dev/full, where every write fails for want of space
  kClosed,      // nowhere: the descriptor is closed
  kBrokenPipe,  // a pipe whose reader has gone
};

// Runs `command` (a path, then its arguments) in `folder` with empty standard input, the
// environment of the tests plus `environment` ("NAME=value" entries), standard output sent to
// `output` and standard error captured.
ProgramResult RunCommand(const std::string& folder, const std::vector<std::string>& command,
                         const std::vector<std::string>& environment,
                         Output output = Output::kCaptured);

// The full path of the program `name` as the shell would find it on PATH, or nothing when it
// is not installed.
std::optional<std::string> FindProgram(const std::string& name);

// What sha256sum (coreutils) prints as the digest of the file `path`, or of `bytes`: 64
// lower-case hexadecimal digits. The program's digests are checked against it, a tool the
// program shares no code with. Throws when it does not run.
std::string Sha256sumOfFile(const std::string& path);
std::string Sha256sum(const std::string& bytes);

// What `promtool check metrics` says of `metrics`, or nothing when promtool is not installed.
std::optional<ProgramResult> Promtool(const std::string& metrics);

// What Debian's JSON Schema validator (python3-jsonschema, draft 7) says of `document`
// against the schema at `schema_path`: status 0 when it is valid, else 1 with each error on a
// line. Nothing when the validator is not installed.
std::optional<ProgramResult> ValidateJsonSchema(const std::string& schema_path,
                                                const std::string& document);

// The end-to-end tests are built twice from one source: against the Linux program, and
// against the Windows program run under wine. These functions and kWindowsProgram are what
// differs; each build links its own definitions (program_native.cpp, program_wine.cpp).

// True when the program under test is the Windows one.
extern const bool kWindowsProgram;

// Runs the program under test in `folder` with these arguments (argv[1] onwards), the
// environment of the tests plus `environment` ("NAME=value" entries) and standard output sent
// to `output`. Under wine the lines of standard output and standard error must end in CR LF,
// as a Windows console program's do, and come back ending in LF; a line ending in LF alone
// fails the test.
ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {},
                         Output output = Output::kCaptured);

// Runs the program as RunProgram does, in the time zone `zone` at the fixed moment `now`
// (seconds since the epoch). Under wine the program runs with its clock set by faketime. The
// Linux program is static, so its clock cannot be replaced that way: natively the program's
// library function runs in this process instead, at that moment.
ProgramResult RunProgramAt(const std::string& folder, const std::vector<std::string>& args,
                           const char* zone, std::int64_t now);

// The TZ value for RunProgramAt that names a zone of the zone database for the program under
// test: natively the name itself; under wine `windows_form`, the same rules written the only
// way the Windows runtime reads TZ ("EST5EDT"), or nullptr when there is no such form.
const char* ProgramZone(const char* database_name, const char* windows_form);

// The path under which the program finds an input file of this name (Vantorel.cfg,
// Brenmoor.cfg, Brenmoor.txt) when run in `folder`: where a test writes it. `name` may name
// a file in a subfolder, with '/' between the parts.
std::string DefaultFilePath(const std::string& folder, const std::string& name);

// The same file as the program names it on its command line.
std::string ProgramPath(const std::string& folder, const std::string& name);

// The computer's name as the program under test reports it.
std::string ExpectedHostName();

}  // namespace halvecote::test
