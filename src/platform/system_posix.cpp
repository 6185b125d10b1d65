#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/system.hpp"
#include "platform/write_access.hpp"

namespace halvecote::platform {

const bool kIsWindows = false;

int OpenForReading(const std::string& path) {
  // Without O_NONBLOCK, opening a file on which another process holds a write lease waits
  // until that process gives it up or the system takes it back (lease-break-time, 45 s by
  // default), and opening a FIFO waits for a writer that may never come: anyone who owns the
  // dump could hold a check up that way.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) {
    return -1;
  }
  struct stat status {};
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    // The flag is for what a writer hands over as it goes; on a file, a read that a lock or a
    // slow file system holds up could fail with EAGAIN rather than wait.
    const int flags = fcntl(file, F_GETFL);
    if (flags >= 0) {
      fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    }
  }
  return file;
}

bool InputReady(int file, bool wait) {
  pollfd entry{};
  entry.fd = file;
  entry.events = POLLIN;
  for (;;) {
    const int ready = poll(&entry, 1, wait ? -1 : 0);
    // A failed poll leaves the read to say what is wrong.
    if (ready >= 0 || errno != EINTR) {
      return ready != 0;
    }
  }
}

std::int64_t ReadSome(int file, char* buffer, std::size_t size) { return read(file, buffer, size); }

std::int64_t WriteSome(int file, const char* data, std::size_t size) {
  return write(file, data, size);
}

void CloseFile(int file) { close(file); }

// A terminal here shows the UTF-8 bytes as they are; it needs no text of its own.
bool IsConsole(int /*file*/) { return false; }

int WriteToConsole(int /*file*/, std::u16string_view /*text*/) { return ENOTTY; }

namespace {

// Linux follows at most 40 symbolic links in one path; a longer chain leads round.
constexpr int kMaxLinks = 40;

// Follows `path` while its last part is a symbolic link, a relative link read from the folder
// that holds it, and leaves it naming what the last link names (which need not exist); the
// folders on the way are taken as they are written. 0, ELOOP, or what readlink says.
int FollowLinks(std::string& path) {
  for (int links = 0;; ++links) {
    struct stat status {};
    // What cannot be looked at is no link to follow: creating the file beside it then says why
    // it cannot be written.
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return 0;
    }
    if (links == kMaxLinks) {
      return ELOOP;
    }
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      return errno;
    }
    if (static_cast<std::size_t>(length) == target.size()) {
      return ENAMETOOLONG;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.starts_with('/') ? std::move(next) : SiblingPath(path, next);
  }
}

// The signals that end a program that does not catch them, and that the user or the system
// sends to stop one: then the temporary file must go too.
constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGINT, SIGHUP};

// The temporary file that a signal removes before it ends the program. A signal handler
// reaches nothing but storage that lives as long as the program, so this state is global: the
// path, copied where the handler reads it without allocating, whether it is pending, and the
// actions that the handler took the signals from.
char temporary_path[PATH_MAX];
volatile std::sig_atomic_t temporary_pending = 0;
std::array<struct sigaction, kEndingSignals.size()> previous_actions{};
std::array<bool, kEndingSignals.size()> signals_taken{};

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (temporary_pending != 0) {
    unlink(temporary_path);
  }
  // SA_RESETHAND has put the default action back: the program ends by this signal, as it
  // would have without the handler, and whoever waits for it learns which.
  raise(signal);
}

// Catches each ending signal whose action is still the default one. A signal that is ignored
// stays ignored: a job started in the background, or under nohup, must not end by it now.
void TakeEndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction current {};
    if (signals_taken[i] || sigaction(kEndingSignals[i], nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction removal {};
    removal.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&removal.sa_mask);
    // The signal raised again in the handler must end the program at once.
    removal.sa_flags = SA_RESETHAND | SA_NODEFER;
    signals_taken[i] = sigaction(kEndingSignals[i], &removal, &previous_actions[i]) == 0;
  }
}

}  // namespace

int OpenOutputTarget(const std::string& path, OutputTarget& target) {
  target = {};
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) {
      return EISDIR;
    }
    // Opened as a shell's ">" opens it, but without O_TRUNC, which changes nothing that is not
    // a regular file: should a regular file take the device's place meanwhile, it is replaced
    // below instead of being cut short and written in place.
    const int file = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
      return errno;
    }
    struct stat opened {};
    if (fstat(file, &opened) != 0) {
      const int error = errno;
      close(file);
      return error;
    }
    if (!S_ISREG(opened.st_mode)) {
      target.file = file;
      return 0;
    }
    close(file);
  }
  target.replaced = path;
  return FollowLinks(target.replaced);
}

int CreateTemporaryFile(const std::string& path) {
  if (path.size() >= sizeof temporary_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Held back until the file is registered, so that no signal comes between its creation and
  // its registration and leaves it behind.
  sigset_t ending{};
  sigset_t previous_mask{};
  sigemptyset(&ending);
  for (const int signal : kEndingSignals) {
    sigaddset(&ending, signal);
  }
  pthread_sigmask(SIG_BLOCK, &ending, &previous_mask);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int error = errno;
  if (file >= 0) {
    temporary_pending = 0;
    std::memcpy(temporary_path, path.c_str(), path.size() + 1);
    // The path is whole before a handler may read it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporary_pending = 1;
    TakeEndingSignals();
  }
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  errno = error;
  return file;
}

void RemoveTemporaryFile() {
  if (temporary_pending != 0) {
    unlink(temporary_path);
  }
  ForgetTemporaryFile();
}

void ForgetTemporaryFile() {
  temporary_pending = 0;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (signals_taken[i]) {
      sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
      signals_taken[i] = false;
    }
  }
}

int SyncAndClose(int file) {
  int error = fsync(file) == 0 ? 0 : errno;
  // Some file systems report a failed write only when the file is closed.
  if (close(file) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

int CloseWritten(int file) { return close(file) == 0 ? 0 : errno; }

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

OthersMayWrite WritableByOthers(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return OthersMayWrite::kUnknown;
  }
  return ModeWritableByOthers(status.st_uid, status.st_mode, geteuid());
}

OthersMayWrite FolderWritableByOthers(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    return OthersMayWrite::kUnknown;
  }
  return ModeWritableByOthers(status.st_uid, status.st_mode, geteuid());
}

namespace {

// The walk's current folder, held open by a descriptor that only finds names (O_PATH): each
// name is looked up in the folder found before, never again from the root, so a folder
// renamed while the walk goes cannot lead it elsewhere.
class DescriptorWalker final : public PathWalker {
 public:
  DescriptorWalker() = default;
  DescriptorWalker(const DescriptorWalker&) = delete;
  DescriptorWalker& operator=(const DescriptorWalker&) = delete;
  DescriptorWalker(DescriptorWalker&&) = delete;
  DescriptorWalker& operator=(DescriptorWalker&&) = delete;
  ~DescriptorWalker() override { Replace(-1); }

  std::optional<std::string> WorkingFolder() override {
    std::array<char, PATH_MAX> folder{};
    if (getcwd(folder.data(), folder.size()) == nullptr) {
      return std::nullopt;
    }
    return std::string(folder.data());
  }
  bool EnterRoot() override { return Replace(open("/", kFolderFlags)); }
  std::optional<EntryStatus> Current() override {
    struct stat status {};
    return fstat(folder_, &status) == 0 ? std::optional(EntryOf(status)) : std::nullopt;
  }
  std::optional<EntryStatus> Look(const std::string& name) override {
    struct stat status {};
    return fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
               ? std::optional(EntryOf(status))
               : std::nullopt;
  }
  std::optional<std::string> ReadLink(const std::string& name) override {
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlinkat(folder_, name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
      return std::nullopt;
    }
    return std::string(target.data(), static_cast<std::size_t>(length));
  }
  bool Enter(const std::string& name) override {
    return Replace(openat(folder_, name.c_str(), kFolderFlags | O_NOFOLLOW));
  }

 private:
#ifdef O_PATH
  static constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  static constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

  static EntryStatus EntryOf(const struct stat& status) {
    const EntryStatus::Type type = S_ISDIR(status.st_mode)   ? EntryStatus::Type::kFolder
                                   : S_ISLNK(status.st_mode) ? EntryStatus::Type::kLink
                                                             : EntryStatus::Type::kOther;
    return {type, status.st_uid, static_cast<std::uint32_t>(status.st_mode & 07777)};
  }

  bool Replace(int folder) {
    if (folder_ >= 0) {
      close(folder_);
    }
    folder_ = folder;
    return folder_ >= 0;
  }

  int folder_ = -1;
};

}  // namespace

PathAccess PathWritableByOthers(const std::string& path) {
  DescriptorWalker walker;
  return WalkPath(path, geteuid(), walker);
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
