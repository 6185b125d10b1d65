#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/link_rule.hpp"
#include "platform/system.hpp"
#include "platform/write_access.hpp"

namespace halvecote::platform {

const bool kIsWindows = false;

namespace {

// The effective user, asked once: the program never changes it.
uid_t RunningUser() {
  static const uid_t user = geteuid();
  return user;
}

FileStatus StatusFrom(const struct stat& status) {
  return FileStatus{static_cast<std::int64_t>(status.st_size),
                    std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec,
                    S_ISREG(status.st_mode)};
}

// Who may write the file of `status`, as WritableByOthers says of a descriptor.
WriteAccess WriteAccessFrom(const struct stat& status);

}  // namespace

int OpenForReading(const std::string& path) {
  OpenedFile opened;
  return OpenForReading(path, opened);
}

int OpenForReading(const std::string& path, OpenedFile& opened) {
  // Without O_NONBLOCK, opening a file on which another process holds a write lease waits
  // until that process gives it up or the system takes it back (lease-break-time, 45 s by
  // default), and opening a FIFO waits for a writer that may never come: anyone who owns the
  // dump could hold a check up that way.
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) {
    return -1;
  }
  struct stat status {};
  opened = {};
  if (fstat(file, &status) != 0) {
    return file;
  }
  opened.looked = true;
  opened.status = StatusFrom(status);
  opened.writable = WriteAccessFrom(status);
  if (S_ISREG(status.st_mode)) {
    // The flag is for what a writer hands over as it goes; on a file, a read that a lock or a
    // slow file system holds up could fail with EAGAIN rather than wait. The file's other
    // flags are known: it was opened with none that F_SETFL changes.
    fcntl(file, F_SETFL, 0);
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

std::int64_t ReadAt(int file, std::int64_t offset, char* buffer, std::size_t size) {
  return pread(file, buffer, size, static_cast<off_t>(offset));
}

void CloseFile(int file) { close(file); }

// A terminal here shows the UTF-8 bytes as they are; it needs no text of its own.
bool IsConsole(int /*file*/) { return false; }

int WriteToConsole(int /*file*/, std::u16string_view /*text*/) { return ENOTTY; }

namespace {

// Linux follows at most 40 symbolic links in one path; a longer chain leads round.
constexpr int kMaxLinks = 40;

// The parts of a path between its slashes, in order, the empty ones left out.
std::deque<std::string> PartsOf(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    if (end > begin) {
      parts.emplace_back(path.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return parts;
}

// The name that `database` (/etc/passwd, /etc/group: "name:password:id:...") gives the id
// `id`, and the id as `kind` calls it: "nobody (uid 65534)"; the id alone when none does. The
// files are read as they are, since a static program cannot ask the system's name services.
std::string NameOfId(const char* database, const char* kind, std::uint32_t id) {
  std::string number = std::string(kind) + " " + std::to_string(id);
  const std::string wanted = std::to_string(id);
  std::ifstream entries(database);
  std::string line;
  while (std::getline(entries, line)) {
    const std::size_t name_end = line.find(':');
    const std::size_t id_begin = line.find(':', name_end + 1);
    if (name_end == std::string::npos || id_begin == std::string::npos) {
      continue;
    }
    const std::size_t id_end = line.find(':', id_begin + 1);
    if (line.compare(id_begin + 1, id_end - id_begin - 1, wanted) == 0) {
      return line.substr(0, name_end) + " (" + number + ")";
    }
  }
  return number;
}

std::string UserName(uid_t id) { return NameOfId("/etc/passwd", "uid", id); }

std::string GroupName(gid_t id) { return NameOfId("/etc/group", "gid", id); }

// A folder or a file that a walk holds, closed when it lets go.
class Held {
 public:
  explicit Held(int file = -1) : file_(file) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { Reset(); }
  int get() const { return file_; }
  int release() { return std::exchange(file_, -1); }
  void Reset(int file = -1) {
    if (file_ >= 0) {
      close(file_);
    }
    file_ = file;
  }

 private:
  int file_;
};

// Opens a part of a path as what it is, a symbolic link itself rather than its target: every
// question then goes to that very object, however the names around it change meanwhile.
int OpenAsItIs(int folder, const std::string& name) {
  return openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Opens what stands at `name` in `folder`, `status` says a device, a FIFO or a socket, for
// writing, as a shell's ">" would but without O_TRUNC, which changes nothing that is not a
// regular file, and without waiting for a FIFO's reader. The descriptor, or -1 with errno set;
// a regular file that took the device's place meanwhile gives -1 with errno 0, to be replaced.
int OpenDevice(int folder, const std::string& name) {
  const int file =
      openat(folder, name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) {
    return -1;
  }
  struct stat opened {};
  const int flags = fstat(file, &opened) == 0 ? fcntl(file, F_GETFL) : -1;
  // Once it is open, a FIFO's writes wait for room as a shell's would.
  if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(file);
    errno = error;
    return -1;
  }
  if (S_ISREG(opened.st_mode)) {
    close(file);
    errno = 0;
    return -1;
  }
  return file;
}

// The signals that end a program that does not catch them, and that the user or the system
// sends to stop one: then the temporary file must go too.
constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGINT, SIGHUP};

// The temporary file that a signal removes before it ends the program. A signal handler
// reaches nothing but storage that lives as long as the program, so this state is global: the
// folder's descriptor and the file's name in it, copied where the handler reads it without
// allocating, whether it is pending, and the actions that the handler took the signals from.
int temporary_folder = -1;
char temporary_name[NAME_MAX + 1];
volatile std::sig_atomic_t temporary_pending = 0;
std::array<struct sigaction, kEndingSignals.size()> previous_actions{};
std::array<bool, kEndingSignals.size()> signals_taken{};

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (temporary_pending != 0) {
    unlinkat(temporary_folder, temporary_name, 0);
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

// A temporary file's name that nobody can foresee, so that nobody can make it first to hold
// the run up, or to have it write where they choose: twelve letters and digits from the
// kernel's random source, as mkstemp makes them.
std::string TemporaryName() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 12> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    // O_EXCL still keeps the run from writing into a file that someone made first.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                         (static_cast<std::uint64_t>(getpid()) << 32) ^
                         static_cast<std::uint64_t>(now.tv_sec);
    for (unsigned char& byte : bytes) {
      seed = seed * 6364136223846793005U + 1442695040888963407U;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name = ".hc";
  for (const unsigned char byte : bytes) {
    name += kLetters[byte % kLetters.size()];
  }
  return name + ".tmp";
}

// Gives the new file `file` the owner and permissions of the regular file `name` in `folder`
// that it is to replace, so that a report the administrator kept to a few stays so; nothing
// to do when there is none. The owner goes first, since changing it may clear permission bits.
// An owner that this user may not give the file away to is kept as far as it can be (the
// group alone), the permissions always. 0, or the errno value of what failed.
int TakeOwnerAndMode(int file, int folder, const char* name) {
  struct stat old_file {};
  if (fstatat(folder, name, &old_file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old_file.st_mode)) {
    return 0;
  }
  struct stat new_file {};
  if (fstat(file, &new_file) != 0) {
    return errno;
  }
  if ((new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) &&
      fchown(file, old_file.st_uid, old_file.st_gid) != 0 && new_file.st_gid != old_file.st_gid) {
    // Where even the group cannot be kept, the file stays this user's: the permissions below
    // are what keeps it to a few, so a refusal here is no failure.
    const int group_kept = fchown(file, static_cast<uid_t>(-1), old_file.st_gid);
    static_cast<void>(group_kept);
  }
  return fchmod(file, old_file.st_mode & 0777) == 0 ? 0 : errno;
}

}  // namespace

int OpenOutputTarget(const std::string& path, OutputTarget& target) {
  target = {};
  if (path.empty()) {
    return ENOENT;
  }
  const uid_t user = RunningUser();
  // Walked a part at a time, each link read and judged in the folder that holds it, as the
  // kernel would follow it, but whatever the system's own guard is set to.
  std::deque<std::string> parts = PartsOf(path);
  Held folder(open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    return errno;
  }
  std::string shown = path.starts_with('/') ? "/" : "";
  // The first link on the way that is not this user's own: a device or FIFO is written
  // through none.
  std::string foreign_link;
  uid_t foreign_owner = 0;
  int links = 0;
  // A path that ends in "/", "." or ".." names a folder.
  const bool names_folder = path.ends_with('/') || path == "." || path == ".." ||
                            path.ends_with("/.") || path.ends_with("/..");
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (part == ".") {
      continue;
    }
    Held here(OpenAsItIs(folder.get(), part));
    if (here.get() < 0) {
      if (errno == ENOENT && last && !names_folder) {
        target.folder = folder.release();
        target.folder_path = std::move(shown);
        target.name = part;
        return 0;
      }
      return errno;
    }
    struct stat status {};
    if (fstat(here.get(), &status) != 0) {
      return errno;
    }
    if (S_ISLNK(status.st_mode)) {
      struct stat holder {};
      if (fstat(folder.get(), &holder) != 0) {
        return errno;
      }
      if (!MayFollowLink(status.st_uid, holder.st_uid, holder.st_mode, user)) {
        target.refused_link = shown + part;
        target.refused_owner = UserName(status.st_uid);
        return EPERM;
      }
      if (status.st_uid != user && foreign_link.empty()) {
        foreign_link = shown + part;
        foreign_owner = status.st_uid;
      }
      if (++links > kMaxLinks) {
        return ELOOP;
      }
      // Read from the link that was judged, not from whatever its name stands for by now.
      std::array<char, PATH_MAX> text{};
      const ssize_t length = readlinkat(here.get(), "", text.data(), text.size());
      if (length < 0) {
        return errno;
      }
      if (length == 0) {
        return ENOENT;
      }
      if (static_cast<std::size_t>(length) == text.size()) {
        return ENAMETOOLONG;
      }
      const std::string_view link_text(text.data(), static_cast<std::size_t>(length));
      std::deque<std::string> next = PartsOf(link_text);
      parts.insert(parts.begin(), next.begin(), next.end());
      if (link_text.starts_with('/')) {
        folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) {
          return errno;
        }
        shown.assign(1, '/');
      }
      if (parts.empty()) {
        // A link to "/": a folder.
        return EISDIR;
      }
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      if (last) {
        return EISDIR;
      }
      folder.Reset(here.release());
      shown.append(part).append("/");
      continue;
    }
    if (!last) {
      return ENOTDIR;
    }
    if (names_folder) {
      return ENOTDIR;
    }
    if (!S_ISREG(status.st_mode)) {
      // A device or a FIFO does what is written to it at once, and from the run's rights: it
      // is written only when the caller named it, or the caller's own links lead to it.
      if (!foreign_link.empty()) {
        target.refused_link = std::move(foreign_link);
        target.refused_owner = UserName(foreign_owner);
        return EPERM;
      }
      const int file = OpenDevice(folder.get(), part);
      if (file >= 0) {
        target.file = file;
        return 0;
      }
      if (errno != 0) {
        return errno;
      }
    }
    target.folder = folder.release();
    target.folder_path = std::move(shown);
    target.name = part;
    return 0;
  }
  return EISDIR;
}

void CloseOutputTarget(OutputTarget& target) {
  if (target.folder >= 0) {
    close(target.folder);
    target.folder = -1;
  }
}

int CreateTemporaryFile(const OutputTarget& target, std::string& name) {
  // Held back until the file is registered, so that no signal comes between its creation and
  // its registration and leaves it behind.
  sigset_t ending{};
  sigset_t previous_mask{};
  sigemptyset(&ending);
  for (const int signal : kEndingSignals) {
    sigaddset(&ending, signal);
  }
  constexpr int kTries = 100;
  int file = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTries && file < 0 && error == EEXIST; ++attempt) {
    name = TemporaryName();
    pthread_sigmask(SIG_BLOCK, &ending, &previous_mask);
    // Only this user may read it until it has the old file's permissions; a new file's
    // permissions the umask trims.
    struct stat old_file {};
    const bool replaces =
        fstatat(target.folder, target.name.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old_file.st_mode);
    file = openat(target.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  replaces ? 0600 : 0644);
    error = errno;
    if (file >= 0) {
      temporary_pending = 0;
      temporary_folder = target.folder;
      std::memcpy(temporary_name, name.c_str(), name.size() + 1);
      // The name is whole before a handler may read it.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      temporary_pending = 1;
      TakeEndingSignals();
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  }
  if (file >= 0) {
    error = TakeOwnerAndMode(file, target.folder, target.name.c_str());
    if (error != 0) {
      close(file);
      RemoveTemporaryFile();
      file = -1;
    }
  }
  errno = error;
  return file;
}

void RemoveTemporaryFile() {
  if (temporary_pending != 0) {
    unlinkat(temporary_folder, temporary_name, 0);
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

int RenameOver(const OutputTarget& target, const std::string& temporary) {
  return renameat(target.folder, temporary.c_str(), target.folder, target.name.c_str()) == 0
             ? 0
             : errno;
}

int CreateScratchFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && *folder != '\0' ? folder : "/tmp";
#ifdef O_TMPFILE
  // Nameless from the start, where the file system can make such a file.
  if (const int nameless = open(name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      nameless >= 0) {
    return nameless;
  }
#endif
  name.append("/halvecote-XXXXXX");
  // Made with O_EXCL, mode 0600, under a random name: no one else's file can stand in for it.
  const int file = mkostemp(name.data(), O_CLOEXEC);
  if (file >= 0) {
    // Nameless from here on: nothing is left behind, whatever ends the program.
    unlink(name.c_str());
  }
  return file;
}

int Rewind(int file) { return lseek(file, 0, SEEK_SET) == 0 ? 0 : errno; }

std::optional<FolderListing> ListFolder(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) {
    return std::nullopt;
  }
  const int folder_file = dirfd(listing.get());
  FolderListing entries;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    bool regular = entry->d_type == DT_REG;
    bool folder_entry = entry->d_type == DT_DIR;
    const bool link = entry->d_type == DT_LNK;
    // Links, and file systems that do not say, are asked what the name stands for.
    if (link || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      const bool known = fstatat(folder_file, entry->d_name, &status, 0) == 0;
      regular = known && S_ISREG(status.st_mode);
      folder_entry = known && S_ISDIR(status.st_mode);
    }
    if (regular || folder_entry) {
      entries.Add(name, folder_entry, link, false);
    }
    errno = 0;
  }
  if (errno != 0) {
    return std::nullopt;
  }
  entries.Sort();
  return entries;
}

std::optional<FileStatus> StatusOf(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return std::nullopt;
  }
  return StatusFrom(status);
}

WriteAccess WritableByOthers(int file) {
  struct stat status {};
  if (fstat(file, &status) != 0) {
    return {};
  }
  return WriteAccessFrom(status);
}

namespace {

WriteAccess WriteAccessFrom(const struct stat& status) {
  const uid_t user = RunningUser();
  WriteAccess access{ModeWritableByOthers(status.st_uid, status.st_mode, user), {}};
  if (access.writable == OthersMayWrite::kYes) {
    access.writers = ModeWriters(
        {EntryStatus::Type::kOther, status.st_uid,
         static_cast<std::uint32_t>(status.st_mode & 07777), status.st_gid},
        user, [](std::uint32_t id) { return UserName(id); },
        [](std::uint32_t id) { return GroupName(id); });
  }
  return access;
}

}  // namespace

OthersMayWrite FolderWritableByOthers(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    return OthersMayWrite::kUnknown;
  }
  return ModeWritableByOthers(status.st_uid, status.st_mode, RunningUser());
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
  ~DescriptorWalker() override {
    Replace(-1);
    if (kept_ >= 0) {
      close(kept_);
    }
  }

  // Asked into a short buffer first, grown while the path does not fit: a buffer of PATH_MAX
  // on the stack would be the deepest page a check touches, a page fault of its own.
  std::optional<std::string> WorkingFolder() override {
    std::string folder(256, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE || folder.size() >= PATH_MAX) {
        return std::nullopt;
      }
      folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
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
    const int folder = openat(folder_, name.c_str(), kFolderFlags | O_NOFOLLOW);
    return folder >= 0 && Replace(folder);
  }
  // The folder kept is the descriptor itself, held until another is kept or the walker goes:
  // coming back to it asks the system nothing.
  void Keep() override {
    if (kept_ >= 0 && kept_ != folder_) {
      close(kept_);
    }
    kept_ = folder_;
  }
  bool Return() override {
    if (kept_ < 0) {
      return false;
    }
    Replace(kept_);
    return true;
  }
  std::string UserName(std::uint32_t id) override { return platform::UserName(id); }
  std::string GroupName(std::uint32_t id) override { return platform::GroupName(id); }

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
    return {type, status.st_uid, static_cast<std::uint32_t>(status.st_mode & 07777), status.st_gid};
  }

  bool Replace(int folder) {
    if (folder_ >= 0 && folder_ != kept_) {
      close(folder_);
    }
    folder_ = folder;
    return folder_ >= 0;
  }

  int folder_ = -1;
  int kept_ = -1;  // the folder Keep marked, which Replace leaves open
};

}  // namespace

PathAccess PathWritableByOthers(const std::string& path) {
  DescriptorWalker walker;
  return WalkPath(path, RunningUser(), walker);
}

class PathWalks::Walks {
 public:
  Walks() : walks_(RunningUser(), walker_) {}
  PathAccess Of(const std::string& path) { return walks_.Walk(path); }

 private:
  DescriptorWalker walker_;
  FolderWalks walks_;
};

PathWalks::PathWalks() = default;

PathWalks::~PathWalks() = default;

PathAccess PathWalks::Of(const std::string& path) {
  if (!walks_) {
    walks_ = std::make_unique<Walks>();
  }
  return walks_->Of(path);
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

namespace {

// The bytes of a zone file, or nothing when it cannot be read whole. Zone files are a few
// kilobytes; a file larger than any of them is none. They are read through a block on the
// stack: a buffer on the heap for the largest would cost the run a system call to grow it.
std::optional<std::string> ReadZoneFile(const std::string& path) {
  constexpr std::size_t kLargestZoneFile = std::size_t{1} << 16;
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) {
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 8192> block;
  bool whole = false;
  while (bytes.size() <= kLargestZoneFile) {
    const ssize_t got = read(file, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    bytes.append(block.data(), static_cast<std::size_t>(got));
  }
  close(file);
  if (!whole) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

TimeZone MachineTimeZone() {
  // Where the C library would find the zone, for the cases it finds it in a file alone.
  const char* const tz = std::getenv("TZ");
  std::string path;
  if (tz == nullptr) {
    path = "/etc/localtime";
  } else {
    std::string_view name = tz;
    if (name.starts_with(':')) {
      name.remove_prefix(1);
    }
    if (name.empty() || std::getenv("TZDIR") != nullptr) {
      return SystemTimeZone();
    }
    path = name.front() == '/' ? std::string(name) : "/usr/share/zoneinfo/" + std::string(name);
  }
  if (const std::optional<std::string> bytes = ReadZoneFile(path)) {
    if (std::optional<ZoneRules> rules = ZoneRules::FromZoneFile(*bytes)) {
      return TimeZone(std::make_shared<const ZoneRules>(std::move(*rules)));
    }
  }
  return SystemTimeZone();
}

namespace {

// strerror_r comes in two forms: the XSI one fills the buffer and returns 0, the GNU one
// returns the text, which it may or may not have put in the buffer. Whichever the C library
// declares, one of these takes its result.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char* /*buffer*/) {
  return result;
}

}  // namespace

// strerror may share one buffer between threads, and the fleet's workers ask too.
std::string ErrorText(int error) {
  std::array<char, 256> buffer{};
  const char* text = ErrorTextOf(strerror_r(error, buffer.data(), buffer.size()), buffer.data());
  return text != nullptr ? std::string(text) : "Unknown error " + std::to_string(error);
}

std::optional<std::string> HostName() {
  // POSIX leaves a truncated name without its terminator: one byte more than the longest
  // name that Linux and the BSDs allow, zeroed, always ends it.
  std::array<char, 256 + 1> name{};
  if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
    return std::nullopt;
  }
  return std::string(name.data());
}

unsigned UsableCpuCount() {
#ifdef CPU_COUNT
  // The core count alone would start workers on CPUs the process is not let onto.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(std::min<long>(online, UINT_MAX)) : 1U;
}

}  // namespace halvecote::platform
