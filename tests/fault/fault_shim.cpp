// A library preloaded into the program (LD_PRELOAD) that makes one system call fail, so that a
// test can try every call a run makes, one run each: the N-th call of one kind fails and the
// run's result is then held to the program's promise.
//
//   HALVECOTE_FAULT_KIND    open, read, fstat, write, fsync, fchmod, rename, close or alloc
//   HALVECOTE_FAULT_N       which call of that kind fails, from 1
//   HALVECOTE_FAULT_MODE    error (the default: the call fails with HALVECOTE_FAULT_ERRNO, EIO
//                           unless given), short (a read or write moves one byte), eintr (the
//                           call fails with EINTR, as when a signal came)
//   HALVECOTE_FAULT_DIR     only files under this folder count, and standard output and error
//                           for writes: the C library's own files (the zone database, the
//                           locale) stay out of it
//   HALVECOTE_FAULT_REPORT  a file that gets a line when the fault was made, so that the test
//                           knows when N passed the last call of the run
//   HALVECOTE_FAULT_NOW     the seconds since the epoch that time() gives, so that runs compare
//                           byte for byte
// alloc makes the N-th operator new of the program's main throw std::bad_alloc.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

enum class Kind { kNone, kOpen, kRead, kFstat, kWrite, kFsync, kFchmod, kRename, kClose, kAlloc };
enum class Mode { kError, kShort, kEintr };

// The preloaded library's whole state: the process has one of it, set from the environment
// before main runs.
struct Fault {
  Kind kind = Kind::kNone;
  Mode mode = Mode::kError;
  long target = 0;
  long calls = 0;
  int error = EIO;
  bool armed = false;  // from main on: the loader's and the runtime's own start stay out
  bool fired = false;
  const char* dir = nullptr;
  std::size_t dir_length = 0;
  char real_dir[PATH_MAX] = {};  // dir with its links resolved, as the kernel names folders
  std::size_t real_dir_length = 0;
  const char* report = nullptr;
  bool watched[4096] = {};  // descriptors of files under dir
};
Fault fault;

Kind KindNamed(const char* name) {
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"open", Kind::kOpen},     {"read", Kind::kRead},   {"fstat", Kind::kFstat},
               {"write", Kind::kWrite},   {"fsync", Kind::kFsync}, {"fchmod", Kind::kFchmod},
               {"rename", Kind::kRename}, {"close", Kind::kClose}, {"alloc", Kind::kAlloc}};
  for (const auto& entry : kinds) {
    if (name != nullptr && std::strcmp(name, entry.name) == 0) {
      return entry.kind;
    }
  }
  return Kind::kNone;
}

__attribute__((constructor)) void ReadSettings() {
  fault.kind = KindNamed(std::getenv("HALVECOTE_FAULT_KIND"));
  if (const char* n = std::getenv("HALVECOTE_FAULT_N")) {
    fault.target = std::strtol(n, nullptr, 10);
  }
  if (const char* mode = std::getenv("HALVECOTE_FAULT_MODE")) {
    fault.mode = std::strcmp(mode, "short") == 0   ? Mode::kShort
                 : std::strcmp(mode, "eintr") == 0 ? Mode::kEintr
                                                   : Mode::kError;
  }
  if (const char* error = std::getenv("HALVECOTE_FAULT_ERRNO")) {
    fault.error = static_cast<int>(std::strtol(error, nullptr, 10));
  }
  fault.dir = std::getenv("HALVECOTE_FAULT_DIR");
  fault.dir_length = fault.dir != nullptr ? std::strlen(fault.dir) : 0;
  if (fault.dir_length > 0 && realpath(fault.dir, fault.real_dir) != nullptr) {
    fault.real_dir_length = std::strlen(fault.real_dir);
    if (fault.real_dir_length + 1 < sizeof fault.real_dir) {
      fault.real_dir[fault.real_dir_length++] = '/';
      fault.real_dir[fault.real_dir_length] = '\0';
    }
  }
  fault.report = std::getenv("HALVECOTE_FAULT_REPORT");
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Watched(int file) {
  return file >= 0 && file < static_cast<int>(sizeof fault.watched) && fault.watched[file];
}

bool UnderDir(const char* path) {
  return fault.dir_length > 0 && path != nullptr &&
         (std::strncmp(path, fault.dir, fault.dir_length) == 0 ||
          (fault.real_dir_length > 0 &&
           std::strncmp(path, fault.real_dir, fault.real_dir_length) == 0));
}

// Whether `path`, relative to the folder open on `folder` (or to the current folder), names a
// file under dir: a program that walks a path a part at a time from "/" opens the folders on
// the way to dir, which do not count, and then the ones under it, which do. What the kernel
// says the folder's path is gives the answer; no allocation, which the shim counts.
bool UnderDirAt(int folder, const char* path) {
  if (path == nullptr || path[0] == '/') {
    return UnderDir(path);
  }
  char full[PATH_MAX + 1];
  ssize_t length = 0;
  if (folder == AT_FDCWD) {
    length = getcwd(full, sizeof full) != nullptr ? static_cast<ssize_t>(std::strlen(full)) : -1;
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    length = readlink(link, full, sizeof full - 1);
  }
  const std::size_t rest = std::strlen(path);
  if (length <= 0 || static_cast<std::size_t>(length) + rest + 2 > sizeof full) {
    return false;
  }
  full[length] = '/';
  std::memcpy(full + length + 1, path, rest + 1);
  return UnderDir(full);
}

// Whether this call of `kind` is the one to fail; counts it.
bool Fails(Kind kind) {
  if (!fault.armed || fault.kind != kind || fault.fired) {
    return false;
  }
  if (++fault.calls != fault.target) {
    return false;
  }
  fault.fired = true;
  if (fault.report != nullptr) {
    // The real calls: this file is outside the folder, and no fault is left to make.
    const int file = Next<int (*)(const char*, int, ...)>("open")(
        fault.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file >= 0) {
      Next<ssize_t (*)(int, const void*, size_t)>("write")(file, "fired\n", 6);
      Next<int (*)(int)>("close")(file);
    }
  }
  return true;
}

int Failed() {
  errno = fault.mode == Mode::kEintr ? EINTR : fault.error;
  return -1;
}

int Opened(int file, const char* path) {
  if (file >= 0 && file < static_cast<int>(sizeof fault.watched)) {
    fault.watched[file] = UnderDir(path);
  }
  return file;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (UnderDir(path) && Fails(Kind::kOpen)) {
    return Failed();
  }
  return Opened(Next<int (*)(const char*, int, ...)>("open")(path, flags, mode), path);
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // A path relative to a folder's descriptor counts when the folder does, or leads under dir.
  const bool counted = UnderDir(path) || (path != nullptr && path[0] != '/' && Watched(folder)) ||
                       UnderDirAt(folder, path);
  if (counted && Fails(Kind::kOpen)) {
    return Failed();
  }
  const int file = Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
  if (file >= 0 && file < static_cast<int>(sizeof fault.watched)) {
    fault.watched[file] = counted;
  }
  return file;
}
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

ssize_t read(int file, void* buffer, size_t size) {
  if (Watched(file) && Fails(Kind::kRead)) {
    if (fault.mode != Mode::kShort) {
      return Failed();
    }
    size = size > 1 ? 1 : size;
  }
  return Next<ssize_t (*)(int, void*, size_t)>("read")(file, buffer, size);
}

ssize_t write(int file, const void* data, size_t size) {
  if ((Watched(file) || file == 1 || file == 2) && Fails(Kind::kWrite)) {
    if (fault.mode != Mode::kShort) {
      return Failed();
    }
    size = size > 1 ? 1 : size;
  }
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(file, data, size);
}

int fstat(int file, struct stat* status) {
  if (Watched(file) && Fails(Kind::kFstat)) {
    return Failed();
  }
  return Next<int (*)(int, struct stat*)>("fstat")(file, status);
}
int fstat64(int file, struct stat64* status) {
  if (Watched(file) && Fails(Kind::kFstat)) {
    return Failed();
  }
  return Next<int (*)(int, struct stat64*)>("fstat64")(file, status);
}

int fsync(int file) {
  if (Watched(file) && Fails(Kind::kFsync)) {
    return Failed();
  }
  return Next<int (*)(int)>("fsync")(file);
}

int fchmod(int file, mode_t mode) {
  if (Watched(file) && Fails(Kind::kFchmod)) {
    return Failed();
  }
  return Next<int (*)(int, mode_t)>("fchmod")(file, mode);
}

int close(int file) {
  const bool watched = Watched(file);
  if (watched) {
    fault.watched[file] = false;
  }
  if (watched && Fails(Kind::kClose)) {
    // As Linux does, the descriptor is gone even when close reports an error.
    Next<int (*)(int)>("close")(file);
    return Failed();
  }
  return Next<int (*)(int)>("close")(file);
}

int rename(const char* from, const char* to) {
  if ((UnderDir(from) || UnderDir(to)) && Fails(Kind::kRename)) {
    return Failed();
  }
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if ((UnderDir(from) || UnderDir(to) || Watched(from_folder) || Watched(to_folder)) &&
      Fails(Kind::kRename)) {
    return Failed();
  }
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(from_folder, from, to_folder,
                                                                       to);
}

time_t time(time_t* moment) {
  static const char* const now = std::getenv("HALVECOTE_FAULT_NOW");
  const time_t value = now != nullptr ? static_cast<time_t>(std::strtoll(now, nullptr, 10))
                                      : Next<time_t (*)(time_t*)>("time")(nullptr);
  if (moment != nullptr) {
    *moment = value;
  }
  return value;
}

// main runs armed: what the loader and the runtime do before it is no part of the program.
using Main = int (*)(int, char**, char**);
Main real_main = nullptr;

int ArmedMain(int argc, char** argv, char** environment) {
  fault.armed = true;
  return real_main(argc, argv, environment);
}

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  real_main = main;
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  return Next<Start>("__libc_start_main")(ArmedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

}  // extern "C"

// The program's allocations, the N-th of which fails as memory running out would.
void* operator new(std::size_t size) {
  if (Fails(Kind::kAlloc)) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (Fails(Kind::kAlloc)) {
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
