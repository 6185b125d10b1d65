/*
 * Supplies the tests with inputs and surroundings they control: files held in memory, files staged
 * in a temporary folder, time zones built from lists of changes, and child processes with captured
 * output. The in-memory files reach a compliance check through the opener that it is given, while
 * staged files have real paths that a command can read. The helpers around outside programs stage
 * their input, run the command in that folder and hand back its status and output. TZ and TMPDIR
 * belong to the whole process, so the objects that change them put the old values back when they
 * go out of scope.
 */
#include "test_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/local_time.hpp"
#include "input/definition_file.hpp"
#include "platform/fake_io.hpp"
#include "platform/text_output.hpp"

namespace halvecote::test {

// Pads on the left and never cuts: a two-letter desired text gets 23 spaces, while a text wider
// than its column pushes the rest of the row to the right. With no text too wide a row is 84
// characters and the newline.
std::string Row(const std::string& name, const std::string& desired, const std::string& actual) {
  auto column = [](const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
  };
  return column(name, 32) + " " + column(desired, 25) + " " + column(actual, 25) + "\n";
}

// Adds no byte order mark; a test that wants one puts it in the text. U+0041 becomes 00 41 in
// big-endian order and 41 00 otherwise, and a surrogate pair is written as its two units in turn.
std::string Utf16Bytes(std::u16string_view text, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// A file that cannot be opened reads as empty, without an error. RunCommand counts on this when
// the child left no output file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any message counts as a failure, even when loading succeeds, so a slip in a test's definitions
// stops the test here and not at some later, puzzling expectation.
AttributeTable DefinedTable(std::string_view definitions) {
  TextSource in(definitions);
  MessageLog messages;
  AttributeTable table;
  if (!LoadDefinitions(in, {}, table, messages) || !messages.lines().empty()) {
    throw std::runtime_error("bad test definitions: " + Joined(messages));
  }
  return table;
}

// The function keeps a pointer to this disk, which must therefore outlive it. Files are looked up
// at each call, so a test may change them between two openings. The path must match a key exactly;
// an unknown one gives a source that reports ENOENT instead of a null pointer.
FileOpener FakeDisk::Opener() {
  return [this](const std::string& path) -> std::unique_ptr<ByteSource> {
    const auto found = files.find(path);
    if (found == files.end()) {
      return std::make_unique<UnopenedSource>(ENOENT);
    }
    const FakeFile& file = found->second;
    // npos stands for a file that never fails; any other value, 0 included, chooses the failing
    // source.
    std::unique_ptr<TextSource> source =
        file.fail_after == std::string::npos
            ? std::make_unique<TextSource>(file.text)
            : std::make_unique<FailingSource>(file.text, file.fail_after);
    source->SetWriteAccess(file.writable, file.folder_writable);
    if (file.status) {
      source->SetStatus(*file.status);
    }
    return source;
  };
}

// Folders are not stored but follow from the file names: with "a/b" and "a/c/d" on the disk,
// listing "a" gives the file b and the folder c. Failures are told as a system call would tell
// them, by errno next to an empty result. The disk must outlive the function.
std::function<std::optional<platform::FolderListing>(const std::string&)> FakeDisk::Lister() {
  return [this](const std::string& path) -> std::optional<platform::FolderListing> {
    std::string folder = path;
    // "a/" and "a" name the same folder, so keys of unlistable are written without a closing
    // slash. "/" shrinks to the empty text and lists the same top level as ".".
    while (folder.ends_with('/')) {
      folder.pop_back();
    }
    if (const auto refused = unlistable.find(folder); refused != unlistable.end()) {
      errno = refused->second;
      return std::nullopt;
    }
    if (files.count(folder) != 0) {
      errno = ENOTDIR;
      return std::nullopt;
    }
    // The slash in the prefix keeps "ab/x" out of the listing of "a".
    const std::string prefix = folder.empty() || folder == "." ? "" : folder + "/";
    // Keyed by name, so that several files below one subfolder give a single entry; it also puts
    // the listing in name order.
    std::map<std::string, platform::FolderEntry> entries;
    bool any = false;
    for (const auto& [name, file] : files) {
      if (!name.starts_with(prefix)) {
        continue;
      }
      any = true;
      const std::string rest = name.substr(prefix.size());
      const std::size_t slash = rest.find('/');
      if (slash == std::string::npos) {
        entries[rest] = {rest, false, false, file.hidden};
      } else {
        entries[rest.substr(0, slash)] = {rest.substr(0, slash), true, false, false};
      }
    }
    // A named folder exists only through the files below it. The top level exists even on an empty
    // disk and then lists as empty.
    if (!any && !prefix.empty()) {
      errno = ENOENT;
      return std::nullopt;
    }
    std::vector<platform::FolderEntry> listed;
    for (auto& [name, entry] : entries) {
      listed.push_back(std::move(entry));
    }
    return listed;
  };
}

InputFiles FakePaths() { return {"refs", "defs", "status"}; }

// The messages of the check end with this call; a test that wants to see them has to build its own
// ComplianceCheck.
CheckOutcome CheckFakeDisk(FakeDisk& disk, const TimeZone& zone, std::int64_t now,
                           const ReferenceVersions& given) {
  MessageLog messages;
  ComplianceCheck check(FakePaths(), given, zone, messages, disk.Opener());
  return check.RunCheck({now, std::nullopt});
}

std::string Joined(const MessageLog& messages) {
  std::string text;
  for (const std::string& line : messages.lines()) {
    text.append(line).append("\n");
  }
  return text;
}

// mkdtemp writes the chosen name over the six X's, so it needs a buffer that it may change, and it
// creates the folder for the running user alone.
ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "halvecote-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

// The overload with an error code is used because an exception leaving a destructor would end the
// test program.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Staged Staged::Folder() {
  Staged folder("");
  folder.folder_ = true;
  return folder;
}

Staged& Staged::ModifiedAt(std::time_t moment) {
  modified_ = moment;
  return *this;
}

// Creates the folders on the way, replaces a file already there and returns the full path. A
// folder returns early, so a modification time set on it has no effect.
std::string ScopedTempDir::Stage(const std::string& name, const Staged& what) const {
  const std::string path = DefaultFilePath(path_, name);
  // Whatever the umask, only the running user may write what is staged: a policy that others
  // may write is a problem of its own, which only the tests of it should meet.
  constexpr auto kFolderMode =
      std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
      std::filesystem::perms::others_exec;
  constexpr auto kFileMode =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  // Walks from the innermost folder upwards and stops at path_ by comparing lengths: below
  // "/tmp/t", the path "/tmp/t/a/b" sets the mode of b and then of a. The temporary folder itself
  // keeps the mode it was created with.
  const auto make_folders = [this](std::filesystem::path folder) {
    std::filesystem::create_directories(folder);
    for (; folder.string().size() > path_.size(); folder = folder.parent_path()) {
      std::filesystem::permissions(folder, kFolderMode);
    }
  };
  if (what.folder()) {
    make_folders(path);
    return path;
  }
  make_folders(std::filesystem::path(path).parent_path());
  {
    // The stream closes with this block, before the mode and the time are set, so no later write
    // can move the modification time.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(what.bytes().data(), static_cast<std::streamsize>(what.bytes().size()));
    if (!out.flush()) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  std::filesystem::permissions(path, kFileMode);
  if (what.modified()) {
    // The call takes the access time first and the modification time second; both get the same
    // whole second.
    const timespec times[2] = {{*what.modified(), 0}, {*what.modified(), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
      throw std::runtime_error("cannot set the time of " + path);
    }
  }
  return path;
}

// Reads "2026-03-08 07:00:00" into year 126 and month 2, as std::tm counts years from 1900 and
// months from 0. Ranges are not checked, and text after the sixth number is ignored.
std::tm Fields(const std::string& text) {
  std::tm fields{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6) {
    throw std::runtime_error("no time in the test's text: " + text);
  }
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // A negative value leaves open whether summer time is in force, where 0 would claim standard
  // time.
  fields.tm_isdst = -1;
  return fields;
}

// Empty text means no moment, as in the tables of the tests. timegm reads the fields as UTC
// whatever TZ says, so the result holds inside a ScopedTimeZone too.
std::optional<std::int64_t> Utc(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::tm utc = Fields(text);
  return static_cast<std::int64_t>(timegm(&utc));
}

// The changes must be in ascending order, because the last one in the list that has been reached
// wins. The offset given first holds before them, and the returned zone owns its copy of the
// steps. An empty moment throws.
TimeZone ZoneWithChanges(std::int64_t offset, const std::vector<ZoneChange>& changes) {
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  for (const ZoneChange& change : changes) {
    steps.emplace_back(Utc(change.moment).value(), change.offset);
  }
  return TimeZone([offset, steps](std::int64_t moment) -> std::optional<std::tm> {
    std::int64_t in_force = offset;
    for (const auto& [from, step_offset] : steps) {
      // The second of the change itself already has the new offset.
      if (moment >= from) {
        in_force = step_offset;
      }
    }
    // Adding the offset and splitting the sum as UTC gives the local clock: 16:00 UTC at -4 hours
    // reads 12:00.
    return UtcFields(moment + in_force);
  });
}

// Builds the bytes of a version 2 zone file: an empty 32-bit part, the 64-bit part with the
// changes, then the rule between two newlines. The changes must ascend, and at most 255 fit, since
// a single byte names the type of each.
std::string ZoneFile(std::int64_t offset,
                     const std::vector<std::pair<std::int64_t, std::int64_t>>& changes,
                     std::string_view rule) {
  const auto big_endian = [](std::string& out, std::int64_t value, int bytes) {
    // The highest byte goes first. Through the unsigned type a negative offset keeps its two's
    // complement bytes: -18000 in four bytes is FF FF B9 B0.
    for (int i = bytes - 1; i >= 0; --i) {
      out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF));
    }
  };
  // The header: magic, version, 15 bytes unused, then the counts of the part that follows.
  const auto header = [&](std::string& out, std::uint32_t times, std::uint32_t types,
                          std::uint32_t characters) {
    out += "TZif2";
    out.append(15, '\0');
    // The three leading zeros say that the part holds no UT indicators, no standard-time
    // indicators and no leap seconds, so nothing is written for them below.
    for (const std::uint32_t count : {0U, 0U, 0U, times, types, characters}) {
      big_endian(out, count, 4);
    }
  };
  std::string file;
  header(file, 0, 0, 0);  // an empty 32-bit part
  const auto count = static_cast<std::uint32_t>(changes.size());
  header(file, count, count + 1, 4);
  // The format wants the moments together, then the type numbers, then the types; mixing them per
  // change would make the file unreadable.
  for (const auto& change : changes) {
    big_endian(file, change.first, 8);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    file.push_back(static_cast<char>(i + 1));
  }
  // Type 0 is the first offset, type i + 1 that of change i; none is summer time.
  big_endian(file, offset, 4);
  // The two bytes after an offset are the summer time flag and the position of the abbreviation,
  // here the start of "ZZZ".
  file.append(2, '\0');
  for (const auto& change : changes) {
    big_endian(file, change.second, 4);
    file.append(2, '\0');
  }
  // The length of 4 takes in the literal's closing null, which the header has counted as a
  // character.
  file.append("ZZZ", 4);
  return file.append("\n").append(rule).append("\n");
}

// Takes the same list as ZoneWithChanges but sends it through the zone file reader, so a test can
// hold the two zones against each other.
TimeZone ZoneFileWithChanges(std::int64_t offset, const std::vector<ZoneChange>& changes) {
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
  for (const ZoneChange& change : changes) {
    steps.emplace_back(Utc(change.moment).value(), change.offset);
  }
  // A file refused throws, which fails the test that made it.
  return TimeZone(
      std::make_shared<const ZoneRules>(ZoneRules::FromZoneFile(ZoneFile(offset, steps)).value()));
}

// The changes fall at 2:00 EST and 2:00 EDT, which are 07:00 and 06:00 UTC. Only those of 2026 are
// known: a moment in July 2025 reads as standard time.
TimeZone Eastern2026() {
  return ZoneWithChanges(-5 * 3600,
                         {{"2026-03-08 07:00:00", -4 * 3600}, {"2026-11-01 06:00:00", -5 * 3600}});
}

// The old value is copied before setenv, which may invalidate the pointer from getenv. Whether TZ
// was set at all is kept apart from its text, because an empty TZ means UTC and a missing one the
// system's own zone.
ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* old = std::getenv("TZ");
  had_zone_ = old != nullptr;
  old_zone_ = had_zone_ ? old : "";
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_zone_) {
    setenv("TZ", old_zone_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Points TMPDIR at a folder that should not exist, so that creating scratch files fails. A
// ScopedTempDir must be made before this object, as temp_directory_path would throw; that also
// holds for helpers that make one themselves, such as Sha256sum.
NoScratchFiles::NoScratchFiles() {
  if (const char* old = std::getenv("TMPDIR")) {
    old_ = old;
  }
  setenv("TMPDIR", "/nonexistent/halvecote", 1);
}

NoScratchFiles::~NoScratchFiles() {
  if (old_) {
    setenv("TMPDIR", old_->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// Searches the folders of PATH in order. An empty piece means the current folder, also after a
// closing colon: "/bin:" tries /bin and then ".".
std::optional<std::string> FindProgram(const std::string& name) {
  const char* const path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t end = folders.find(':');
    std::string folder(folders.substr(0, end));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    // Folders usually carry the execute permission as well, so access alone would accept a folder
    // of that name.
    if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) {
      return candidate;
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    folders.remove_prefix(end + 1);
  }
}

// The command runs inside the temporary folder, so the path should be absolute. The first 64
// characters of the output are the digest in hexadecimal; the file name follows them.
std::string Sha256sumOfFile(const std::string& path) {
  const ScopedTempDir dir;
  const ProgramResult result = RunCommand(dir.path(), {"/usr/bin/sha256sum", path}, {});
  if (result.status != 0 || result.out.size() < 64) {
    throw std::runtime_error("sha256sum " + path + ": " + result.err);
  }
  return result.out.substr(0, 64);
}

std::string Sha256sum(const std::string& bytes) {
  const ScopedTempDir dir;
  return Sha256sumOfFile(dir.Stage("bytes", bytes));
}

// No result means that promtool is not installed, which a test can tell from metrics that it
// rejects.
std::optional<ProgramResult> Promtool(const std::string& metrics) {
  const std::optional<std::string> promtool = FindProgram("promtool");
  if (!promtool) {
    return std::nullopt;
  }
  const ScopedTempDir dir;
  dir.Stage("metrics.prom", metrics);
  // RunCommand ties standard input to /dev/null, hence the shell for the redirection. The
  // program's path arrives as $0 and needs no quoting, and exec makes the status that of promtool
  // itself.
  return RunCommand(dir.path(),
                    {"/bin/sh", "-c", "exec \"$0\" check metrics <metrics.prom", *promtool}, {});
}

// Status 0 means a valid document; 1 comes with one printed line per violation, or with a
// traceback in err if the script itself fails. A missing interpreter or package gives no result.
// The schema path should be absolute, since the script runs in a temporary folder.
std::optional<ProgramResult> ValidateJsonSchema(const std::string& schema_path,
                                                const std::string& document) {
  // Debian's interpreter and package, not whatever else PATH finds first.
  constexpr const char* kPython = "/usr/bin/python3";
  constexpr const char* kValidate = R"(import json, sys
try:
    import jsonschema
except ImportError:
    sys.exit(77)
with open(sys.argv[1], encoding="utf-8") as schema_file:
    schema = json.load(schema_file)
jsonschema.Draft7Validator.check_schema(schema)
with open(sys.argv[2], encoding="utf-8") as document_file:
    document = json.load(document_file)
errors = list(jsonschema.Draft7Validator(schema).iter_errors(document))
for error in errors:
    print(list(error.absolute_path), error.message[:500])
sys.exit(1 if errors else 0)
)";
  if (access(kPython, X_OK) != 0) {
    return std::nullopt;
  }
  const ScopedTempDir dir;
  const std::string path = dir.Stage("document.json", document);
  ProgramResult result = RunCommand(dir.path(), {kPython, "-c", kValidate, schema_path, path}, {});
  if (result.status == 77) {
    return std::nullopt;
  }
  return result;
}

// Runs the command in the folder and waits for its end. The first element must be there and be a
// path, as execv does not search PATH. Entries of the environment have the form NAME=value and add
// to what the child inherits. Output goes through files, so a child that writes a lot cannot block
// on a full pipe while this process waits.
ProgramResult RunCommand(const std::string& folder, const std::vector<std::string>& command,
                         const std::vector<std::string>& environment, Output output) {
  const std::string out_file = folder + "/.stdout";
  const std::string err_file = folder + "/.stderr";
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    for (const std::string& entry : environment) {
      // putenv keeps the pointer instead of a copy; the text lives in the child's memory until
      // exec. The environment of the test process is not touched.
      putenv(const_cast<char*>(entry.c_str()));
    }
    const int in = open("/dev/null", O_RDONLY);
    int out = -1;
    if (output == Output::kFull) {
      // Writes to this device fail with ENOSPC, like those to a full disk.
      out = open("/dev/full", O_WRONLY);
    } else if (output == Output::kBrokenPipe) {
      int ends[2];
      if (pipe(ends) == 0) {
        // The pipe is made in the child, so closing this end leaves it without a reader, and the
        // program's first write meets SIGPIPE.
        close(ends[0]);
        out = ends[1];
      }
    } else {
      out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The output files are opened before chdir, because a relative folder would lead elsewhere
    // afterwards.
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0 || dup2(in, 0) < 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      // _exit skips the exit handlers and the buffered output that the child inherited from the
      // test process, which would otherwise run or appear twice.
      _exit(127);
    }
    close(in);
    close(out);
    close(err);
    if (output == Output::kClosed) {
      // The program starts without a standard output; the file opened for it stays empty.
      close(1);
    }
    // An ignored SIGPIPE would be inherited through exec; the program must meet the default.
    // So must SIGIO, which asking about a file's writers in this process ignores.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGIO, SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ProgramResult result;
  // A normal end with status 3 gives status 3 and signal 0; a death by SIGPIPE gives status -1 and
  // that signal. 127 can also mean that the child's setup or execv failed.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  // With a full device or a broken pipe no output file was made: it reads as empty, and removing
  // it does nothing.
  result.out = ReadFile(out_file);
  result.err = ReadFile(err_file);
  std::filesystem::remove(out_file);
  std::filesystem::remove(err_file);
  return result;
}

}  // namespace halvecote::test
