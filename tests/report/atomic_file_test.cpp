#include "report/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

namespace fs = std::filesystem;

// Everything under a folder, at every depth, by its path there: a file's text, "-> target"
// for a symbolic link, "/" for a folder, and "fifo" or "socket".
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      tree[name] = "/";
    } else if (fs::is_fifo(status)) {
      tree[name] = "fifo";
    } else if (fs::is_socket(status)) {
      tree[name] = "socket";
    } else {
      tree[name] = test::ReadFile(entry.path().string());
    }
  }
  return tree;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The permissions that a new report gets: 0644 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

void Link(const test::ScopedTempDir& dir, const std::string& name, const std::string& target) {
  fs::create_directories(fs::path(dir.path() + "/" + name).parent_path());
  fs::create_symlink(target, dir.path() + "/" + name);
}

// Whatever happens to a run, a collector reading the folder finds the old report or the new
// one, never a part, and no temporary file is left for it to trip over.
TEST(AtomicFile, ReplacesTheFileWholeOrLeavesItAsItWas) {
  const std::string pid = std::to_string(getpid());
  // The longest names a Linux file system takes, and one a little shorter: the temporary
  // file's name must fit wherever the report's does.
  const std::string longest(255, 'r');
  const std::string long_name = std::string(245, 'm') + ".prom";
  // Every name that a temporary file of this process could once have had: someone who makes
  // them all first must not keep the report from being written.
  std::map<std::string, std::string> foreseeable;
  for (int attempt = 0; attempt < 100; ++attempt) {
    foreseeable[".hc" + pid + (attempt > 0 ? "-" + std::to_string(attempt) : "") + ".tmp"] =
        "taken";
  }
  std::map<std::string, std::string> foreseeable_after = foreseeable;
  foreseeable_after["m.prom"] = "new\n";
  struct Case {
    const char* label;
    std::function<void(const test::ScopedTempDir&)> stage;
    std::string name;  // of the report's file, in the folder
    bool commit;
    int open_error;
    std::map<std::string, std::string> tree_after;
    mode_t mode_after;  // the report's permissions afterwards
  };
  const auto nothing = [](const test::ScopedTempDir&) {};
  const Case cases[] = {
      {"a new file", nothing, "m.prom", true, 0, {{"m.prom", "new\n"}}, NewFileMode()},
      {"an old file replaced, whatever its permissions",
       [](const test::ScopedTempDir& dir) {
         fs::permissions(dir.Stage("m.prom", "old, and longer\n"), fs::perms::owner_read);
       },
       "m.prom",
       true,
       0,
       {{"m.prom", "new\n"}},
       0400},
      {"a run that ends before its commit",
       [](const test::ScopedTempDir& dir) { dir.Stage("m.prom", "old\n"); },
       "m.prom",
       false,
       0,
       {{"m.prom", "old\n"}},
       0644},
      // Files of runs that died without tidying up are not this run's to remove or write into.
      {"temporary files left behind",
       [&](const test::ScopedTempDir& dir) {
         dir.Stage(".hc" + pid + ".tmp", "stale");
         dir.Stage(".hc" + pid + "-1.tmp", "stale too");
       },
       "m.prom",
       true,
       0,
       {{"m.prom", "new\n"},
        {".hc" + pid + ".tmp", "stale"},
        {".hc" + pid + "-1.tmp", "stale too"}},
       NewFileMode()},
      {"every name a temporary file could be foreseen to take, taken first",
       [&](const test::ScopedTempDir& dir) {
         for (const auto& [name, text] : foreseeable) {
           dir.Stage(name, text);
         }
       },
       "m.prom", true, 0, foreseeable_after, NewFileMode()},
      {"a name of 250 bytes", nothing, long_name, true, 0, {{long_name, "new\n"}}, NewFileMode()},
      {"the longest name, replaced",
       [&](const test::ScopedTempDir& dir) { dir.Stage(longest, "old\n"); },
       longest,
       true,
       0,
       {{longest, "new\n"}},
       0644},
      {"a folder that does not exist", nothing, "missing/m.prom", true, ENOENT, {}, 0},
      // Found before anything is written: a check whose report cannot be kept is not made.
      {"a folder in the file's place",
       [](const test::ScopedTempDir& dir) { dir.Stage("m.prom/kept", "kept\n"); },
       "m.prom",
       true,
       EISDIR,
       {{"m.prom", "/"}, {"m.prom/kept", "kept\n"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    c.stage(dir);
    const std::string path = dir.path() + "/" + c.name;
    {
      AtomicFile file(path);
      ASSERT_EQ(file.Open(), c.open_error);
      if (c.open_error == 0) {
        file.output().Write("new\n");
        if (c.commit) {
          EXPECT_EQ(file.Commit(), 0);
        }
      }
    }
    EXPECT_EQ(Tree(dir.path()), c.tree_after);
    // A new report has a new file's permissions; one that replaces another keeps the old
    // one's, which the administrator may have narrowed.
    struct stat status {};
    if (c.mode_after != 0) {
      ASSERT_EQ(lstat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.mode_after);
    }
  }
}

// A report that the administrator kept to its owner, or to a group, stays so once it is
// replaced: a run must not make it readable by everyone.
TEST(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
  for (const mode_t mode : {0600, 0640, 0604, 0444, 0660, 0755}) {
    SCOPED_TRACE(mode);
    const test::ScopedTempDir dir;
    const std::string path = dir.Stage("m.prom", "old\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    {
      AtomicFile file(path);
      ASSERT_EQ(file.Open(), 0);
      // Nobody the old file kept out may read the new one while it is written.
      struct stat temporary {};
      for (const std::string& name : FilesIn(dir.path())) {
        if (name != "m.prom") {
          ASSERT_EQ(lstat((dir.path() + "/" + name).c_str(), &temporary), 0);
          EXPECT_EQ(temporary.st_mode & 07777 & ~mode, 0U) << name;
        }
      }
      file.output().Write("new\n");
      ASSERT_EQ(file.Commit(), 0);
    }
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(test::ReadFile(path), "new\n");
  }
}

// Root replacing a user's report, or one that belongs to a group that reads it, gives the new
// file the same owner and group.
TEST(AtomicFile, KeepsTheOwnerOfTheFileItReplaces) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  for (const Case& c : {Case{65534, 65534, 0600}, Case{0, 65534, 0640}, Case{65534, 0, 0644}}) {
    SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group));
    const test::ScopedTempDir dir;
    const std::string path = dir.Stage("m.prom", "old\n");
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    {
      AtomicFile file(path);
      ASSERT_EQ(file.Open(), 0);
      file.output().Write("new\n");
      ASSERT_EQ(file.Commit(), 0);
    }
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(test::ReadFile(path), "new\n");
  }
}

// A symbolic link stays what the administrator made it: the file at the end of its chain is
// replaced, or made, as a shell's ">" would write it.
TEST(AtomicFile, ReplacesTheFileThatALinkNames) {
  struct Case {
    const char* label;
    std::function<void(const test::ScopedTempDir&)> stage;
    int open_error;
    // The report's file is "m.prom"; "<folder>" in a link stands for the scratch folder.
    std::map<std::string, std::string> tree_after;
  };
  const Case cases[] = {
      {"a link to a file beside it",
       [](const test::ScopedTempDir& dir) {
         dir.Stage("real.prom", "old\n");
         Link(dir, "m.prom", "real.prom");
       },
       0,
       {{"m.prom", "-> real.prom"}, {"real.prom", "new\n"}}},
      // Each relative link is read from its own folder, and the temporary file goes to the
      // last one's, which holds the file it replaces.
      {"a chain of relative links through other folders",
       [](const test::ScopedTempDir& dir) {
         dir.Stage("b/real.prom", "old\n");
         Link(dir, "m.prom", "a/hop");
         Link(dir, "a/hop", "../b/real.prom");
       },
       0,
       {{"m.prom", "-> a/hop"},
        {"a", "/"},
        {"a/hop", "-> ../b/real.prom"},
        {"b", "/"},
        {"b/real.prom", "new\n"}}},
      {"an absolute link",
       [](const test::ScopedTempDir& dir) {
         Link(dir, "m.prom", dir.Stage("b/real.prom", "old\n"));
       },
       0,
       {{"m.prom", "-> <folder>/b/real.prom"}, {"b", "/"}, {"b/real.prom", "new\n"}}},
      {"a link to nothing makes its target",
       [](const test::ScopedTempDir& dir) { Link(dir, "m.prom", "made.prom"); },
       0,
       {{"m.prom", "-> made.prom"}, {"made.prom", "new\n"}}},
      {"a link into a folder that does not exist",
       [](const test::ScopedTempDir& dir) { Link(dir, "m.prom", "gone/made.prom"); },
       ENOENT,
       {{"m.prom", "-> gone/made.prom"}}},
      {"links that lead round",
       [](const test::ScopedTempDir& dir) {
         Link(dir, "m.prom", "other.prom");
         Link(dir, "other.prom", "m.prom");
       },
       ELOOP,
       {{"m.prom", "-> other.prom"}, {"other.prom", "-> m.prom"}}},
      {"a link to a folder",
       [](const test::ScopedTempDir& dir) {
         dir.Stage("sub", test::Staged::Folder());
         Link(dir, "m.prom", "sub");
       },
       EISDIR,
       {{"m.prom", "-> sub"}, {"sub", "/"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    c.stage(dir);
    {
      AtomicFile file(dir.path() + "/m.prom");
      ASSERT_EQ(file.Open(), c.open_error);
      if (c.open_error == 0) {
        file.output().Write("new\n");
        EXPECT_EQ(file.Commit(), 0);
      }
    }
    std::map<std::string, std::string> tree_after = c.tree_after;
    for (auto& [name, what] : tree_after) {
      if (const std::size_t at = what.find("<folder>"); at != std::string::npos) {
        what.replace(at, std::strlen("<folder>"), dir.path());
      }
    }
    EXPECT_EQ(Tree(dir.path()), tree_after);
  }
}

// A device, a FIFO or a socket is never replaced by a file (as root, a report sent to
// /dev/null would otherwise break the machine): the first two are written as they stand, the
// reader of a FIFO getting the whole report, and a socket refuses to be opened.
TEST(AtomicFile, WritesDevicesAndFifosAsTheyStand) {
  std::string report;
  for (int i = 0; i < 8000; ++i) {
    report += "row " + std::to_string(i) + ": more than a pipe holds at once\n";
  }
  enum class Kind { kNullDevice, kFifo, kFifoWithoutReader, kSocket };
  struct Case {
    const char* label;
    Kind kind;
    bool through_link;
    int open_error;
  };
  const Case cases[] = {
      {"the null device", Kind::kNullDevice, false, 0},
      {"a link to the null device", Kind::kNullDevice, true, 0},
      {"a FIFO", Kind::kFifo, false, 0},
      {"a link to a FIFO", Kind::kFifo, true, 0},
      {"a socket", Kind::kSocket, false, ENXIO},
      // Waiting for a reader that never comes would hold a scheduled job for ever.
      {"a FIFO without a reader", Kind::kFifoWithoutReader, false, ENXIO},
      {"a link to a FIFO without a reader", Kind::kFifoWithoutReader, true, ENXIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    std::string target = dir.path() + "/out";
    int socket_file = -1;
    switch (c.kind) {
      case Kind::kNullDevice:
        target = "/dev/null";
        break;
      case Kind::kFifo:
      case Kind::kFifoWithoutReader:
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0) << std::strerror(errno);
        break;
      case Kind::kSocket: {
        socket_file = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(target.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, target.c_str());
        ASSERT_EQ(bind(socket_file, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        break;
      }
    }
    std::string path = target;
    if (c.through_link) {
      path = dir.path() + "/link";
      fs::create_symlink(target, path);
    }
    const std::map<std::string, std::string> tree_before = Tree(dir.path());
    const std::set<std::string> devices_before = FilesIn("/dev");
    // The test holds the FIFO open for writing too, so that its reader is let go even when
    // the FIFO is never written (or is replaced) and sees its end only once the test lets go.
    int keeper = -1;
    std::string read;
    std::thread reader;
    if (c.kind == Kind::kFifo) {
      keeper = open(target.c_str(), O_RDWR);
      ASSERT_GE(keeper, 0) << std::strerror(errno);
      reader = std::thread([&] { read = test::ReadFile(target); });
    }
    {
      AtomicFile file(path);
      const int error = file.Open();
      EXPECT_EQ(error, c.open_error) << std::strerror(error);
      // A file made beside /dev/null would replace it on the commit: stop short of that, and
      // the destructor removes it.
      const bool kept_out_of_dev = FilesIn("/dev") == devices_before;
      EXPECT_TRUE(kept_out_of_dev);
      if (error == 0 && kept_out_of_dev) {
        file.output().Write(report);
        EXPECT_EQ(file.Commit(), 0);
      }
    }
    if (reader.joinable()) {
      close(keeper);
      reader.join();
      EXPECT_EQ(read.size(), report.size());
      EXPECT_TRUE(read == report);
    }
    if (socket_file >= 0) {
      close(socket_file);
    }
    struct stat status {};
    ASSERT_EQ(lstat(target.c_str(), &status), 0);
    switch (c.kind) {
      case Kind::kNullDevice:
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        break;
      case Kind::kFifo:
      case Kind::kFifoWithoutReader:
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        break;
      case Kind::kSocket:
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        break;
    }
    EXPECT_EQ(Tree(dir.path()), tree_before);
    EXPECT_EQ(FilesIn("/dev"), devices_before);
  }
}

// A run stopped while it writes (a scheduler's timeout, Ctrl+C, a closed terminal) leaves no
// temporary file, and still ends by the signal, so that whoever waits for it knows; a signal
// that the run ignores, as a background job ignores SIGINT, leaves the write to finish.
TEST(AtomicFile, SignalThatEndsTheRunRemovesTheTemporaryFile) {
  struct Case {
    const char* label;
    int signal;
    bool ignored;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGINT", SIGINT, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGINT, ignored", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    const std::string path = dir.Stage("m.prom", "old\n");
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      close(go[1]);
      if (c.ignored) {
        signal(c.signal, SIG_IGN);
      }
      AtomicFile file(path);
      if (file.Open() != 0) {
        _exit(100);
      }
      file.output().Write("new\n");
      if (!file.output().Flush() || write(ready[1], "!", 1) != 1) {
        _exit(101);
      }
      // Waits, with the temporary file written, until the parent closes the pipe.
      char byte = 0;
      while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(file.Commit() == 0 ? 0 : 102);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    // The run is under way: its temporary file stands beside the report.
    EXPECT_EQ(FilesIn(dir.path()).size(), 2U);
    kill(child, c.signal);
    close(go[1]);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string>{{"m.prom", "new\n"}}));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string>{{"m.prom", "old\n"}}));
    }
  }
}

}  // namespace
}  // namespace halvecote
