#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/system.hpp"

namespace halvecote::platform {

const bool kIsWindows = false;

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::int64_t ReadSome(int file, char* buffer, std::size_t size) { return read(file, buffer, size); }

std::int64_t WriteSome(int file, const char* data, std::size_t size) {
  return write(file, data, size);
}

void CloseFile(int file) { close(file); }

// A terminal here shows the UTF-8 bytes as they are; it needs no text of its own.
bool IsConsole(int /*file*/) { return false; }

int WriteToConsole(int /*file*/, std::u16string_view /*text*/) { return ENOTTY; }

int CreateForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int SyncAndClose(int file) {
  int error = fsync(file) == 0 ? 0 : errno;
  // Some file systems report a failed write only when the file is closed.
  if (close(file) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

int RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

int CreateScratchFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  name.append("/halvecote-XXXXXX");
  const int file = mkostemp(name.data(), O_CLOEXEC);
  if (file >= 0) {
    // Nameless from here on: nothing is left behind, whatever ends the program.
    unlink(name.c_str());
  }
  return file;
}

int Rewind(int file) { return lseek(file, 0, SEEK_SET) == 0 ? 0 : errno; }

std::int64_t ProcessId() { return getpid(); }

std::optional<std::vector<std::string>> RegularFilesIn(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) {
    return std::nullopt;
  }
  const int folder_file = dirfd(listing.get());
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    bool regular = entry->d_type == DT_REG;
    // Links, and file systems that do not say, are asked what the name stands for.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      regular = fstatat(folder_file, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
    }
    if (regular) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  if (errno != 0) {
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FileStatus> StatusOf(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return FileStatus{static_cast<std::int64_t>(status.st_size),
                    std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec,
                    S_ISREG(status.st_mode)};
}

namespace {

// While this process holds a lease, another that opens the file for writing makes the kernel
// signal this one (SIGIO unless told otherwise), and SIGIO's default action ends the process.
// The program holds a lease for two system calls only, but a writer may open the file in
// between, which must not end a check: SIGIO is ignored for the whole process, which is where
// a signal's action lives, unless someone set a handler of their own. The program uses no
// signal-driven input, so nothing else listens for it. Done once: a static, the least state
// that can say so.
void IgnoreLeaseBreaks() {
  static const bool ignored = [] {
    struct sigaction action {};
    if (sigaction(SIGIO, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) {
      return false;
    }
    action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGIO, &action, nullptr) == 0;
  }();
  static_cast<void>(ignored);
}

}  // namespace

WriteHold WriteHoldOf(int file) {
#ifdef F_SETLEASE
  IgnoreLeaseBreaks();
  // A read lease is granted only while no descriptor anywhere has the file open for writing;
  // held for no longer than it takes to give it back, it only asks.
  if (fcntl(file, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(file, F_SETLEASE, F_UNLCK);
    return WriteHold::kFree;
  }
  // EACCES: the file is not this user's and root does not ask; EINVAL or ENOLCK: a pipe, a
  // device, or a file system without leases (NFS, or leases turned off).
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY ? WriteHold::kHeld
                                                                   : WriteHold::kUnknown;
#else
  // A system without leases cannot say.
  static_cast<void>(file);
  return WriteHold::kUnknown;
#endif
}

std::int64_t NowNanoseconds() {
  // The kernel stamps a file's modification with its coarse clock, so the coarse clock is the
  // one to measure a file's age against. Reading it also touches one page less than the fine
  // clock, on every start.
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
    clock_gettime(CLOCK_REALTIME, &now);
  }
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void Pause(std::int64_t nanoseconds) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::tm> LocalTime(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return std::nullopt;
  }
  return local;
}

std::string ErrorText(int error) { return std::strerror(error); }

std::optional<std::string> HostName() {
  // POSIX leaves a truncated name without its terminator: one byte more than the longest
  // name that Linux and the BSDs allow, zeroed, always ends it.
  std::array<char, 256 + 1> name{};
  if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
    return std::nullopt;
  }
  return std::string(name.data());
}

}  // namespace halvecote::platform
