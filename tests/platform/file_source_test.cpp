#include "platform/file_source.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using platform::WriteHold;

// What the system tells of a file's writers, through the source a check reads it with: a
// descriptor anywhere that has the file open for writing holds it, and the answer follows it
// as it comes and goes; what the system cannot be asked about is unknown rather than free.
TEST(FileSourceTest, TellsWhetherAWriterHoldsTheFile) {
  const test::ScopedTempDir dir;
  const std::string dump = dir.Stage("Brenmoor.txt", "Count     : 1\n");
  FileSource source(dump);
  ASSERT_TRUE(source.is_open());
  EXPECT_EQ(source.HeldForWriting(), WriteHold::kFree) << "no writer yet";
  // A writer that opens the file in the moment the question lasts makes the kernel signal
  // the asking process, which must not end it.
  struct sigaction lease_break {};
  ASSERT_EQ(sigaction(SIGIO, nullptr, &lease_break), 0);
  EXPECT_EQ(lease_break.sa_handler, SIG_IGN);

  const int writer = open(dump.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(source.HeldForWriting(), WriteHold::kHeld) << "a writer holds it open";
  // Every reader of the file sees the same writer.
  FileSource other(dump);
  EXPECT_EQ(other.HeldForWriting(), WriteHold::kHeld);
  close(writer);
  EXPECT_EQ(source.HeldForWriting(), WriteHold::kFree) << "the writer let go";

  // Asking leaves the file as it was: a writer opens it and writes, and the reader reads all.
  const int later = open(dump.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(later, 0);
  ASSERT_EQ(write(later, "Other     : 2\n", 14), 14);
  close(later);
  std::string read(64, '\0');
  read.resize(source.Read(read.data(), read.size()));
  EXPECT_EQ(read, "Count     : 1\nOther     : 2\n");

  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Its own writer end first, so that opening it for reading does not wait for one.
  const int fifo_writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo_writer, 0);
  FileSource pipe(fifo);
  EXPECT_EQ(pipe.HeldForWriting(), WriteHold::kUnknown) << "a FIFO";
  close(fifo_writer);

  FileSource missing(dir.path() + "/missing");
  ASSERT_FALSE(missing.is_open());
  EXPECT_EQ(missing.HeldForWriting(), WriteHold::kUnknown) << "a file that did not open";
}

// Only a file's owner, or root, may take a lease: anyone else's question is unknown, never
// free. Asked in a child process, which root first turns into nobody for good.
// A FIFO opens without a writer, and a reading that must not wait takes what its writer has
// handed over and says why there is no more: no writer yet, a writer that has written nothing
// more, or none, since the writer came and went and that is the end. A reading that may wait
// takes all of it, as a file's reading does.
TEST(FileSourceTest, ReadsAFifoWithoutWaitingForItsWriter) {
  const test::ScopedTempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FileSource pipe(fifo);
  ASSERT_TRUE(pipe.is_open()) << "opening a FIFO waits for no writer";
  std::string read(64, '\0');
  EXPECT_EQ(pipe.ReadWithoutWaiting(read.data(), read.size()), 0U);
  EXPECT_EQ(pipe.starved(), ByteSource::Starved::kNoWriter);

  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(pipe.ReadWithoutWaiting(read.data(), read.size()), 0U);
  EXPECT_EQ(pipe.starved(), ByteSource::Starved::kWriterIdle);
  ASSERT_EQ(write(writer, "Count     : 1\n", 14), 14);
  EXPECT_EQ(pipe.ReadWithoutWaiting(read.data(), read.size()), 14U);
  EXPECT_EQ(read.substr(0, 14), "Count     : 1\n");
  EXPECT_EQ(pipe.starved(), ByteSource::Starved::kWriterIdle);
  ASSERT_EQ(write(writer, "Other     : 2\n", 14), 14);
  close(writer);
  EXPECT_EQ(pipe.ReadWithoutWaiting(read.data(), read.size()), 14U);
  EXPECT_EQ(read.substr(0, 14), "Other     : 2\n");
  EXPECT_EQ(pipe.starved(), ByteSource::Starved::kNo) << "the writer is gone: the end";
  EXPECT_FALSE(pipe.failed());

  // Read, which may wait, takes everything a writer handed over before it closed the FIFO.
  FileSource waiting(fifo);
  ASSERT_TRUE(waiting.is_open());
  const int second = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(second, 0);
  ASSERT_EQ(write(second, "Count     : 3\n", 14), 14);
  close(second);
  EXPECT_EQ(waiting.Read(read.data(), read.size()), 14U);
  EXPECT_EQ(read.substr(0, 14), "Count     : 3\n");
  EXPECT_FALSE(waiting.failed());
}

// Files named in one folder share the walk to it, on the system's own folders: each file still
// finds what a walk of its path alone finds, in either order, a link that one of them is
// leading only its own way into a folder that others may write.
TEST(FileSourceTest, FilesInOneFolderShareItsWayAndKeepTheirOwnLinks) {
  const test::ScopedTempDir dir;
  const std::string plain = dir.Stage("policy/Brenmoor.cfg", "Version 1.2\n");
  const std::string target = dir.Stage("open/Vantorel.cfg", "Mode STR Normal 0\n");
  ASSERT_EQ(chmod((dir.path() + "/open").c_str(), 0777), 0);
  const std::string linked = dir.path() + "/policy/Vantorel.cfg";
  ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
  const std::string open_folder = std::filesystem::canonical(dir.path() + "/open").string();
  const auto names_open_folder = [&open_folder](const platform::PathAccess& access) {
    return std::any_of(access.parts.begin(), access.parts.end(),
                       [&open_folder](const platform::WritablePart& part) {
                         return part.kind == platform::WritablePart::Kind::kFolderOnPath &&
                                part.path == open_folder;
                       });
  };
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{plain, linked}, std::vector<std::string>{linked, plain}}) {
    platform::PathWalks walks;
    for (const std::string& path : order) {
      FileSource source(path);
      ASSERT_TRUE(source.is_open()) << path;
      const platform::PathAccess shared = source.PathWritableByOthers(walks);
      const platform::PathAccess alone = platform::PathWritableByOthers(path);
      EXPECT_EQ(shared.writable, alone.writable) << path << ", first " << order[0];
      EXPECT_EQ(shared.parts, alone.parts) << path << ", first " << order[0];
      EXPECT_EQ(names_open_folder(shared), path == linked) << path << ", first " << order[0];
    }
  }
}

TEST(FileSourceTest, AFileOfAnotherUserIsUnknown) {
  const char* other_users_file = "/etc/passwd";
  struct stat status {};
  ASSERT_EQ(stat(other_users_file, &status), 0);
  ASSERT_EQ(status.st_uid, 0U) << "a file that root owns";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(10);
    }
    FileSource source(other_users_file);
    if (!source.is_open()) {
      _exit(11);
    }
    _exit(static_cast<int>(source.HeldForWriting()));
  }
  int child_status = 0;
  ASSERT_EQ(waitpid(child, &child_status, 0), child);
  ASSERT_TRUE(WIFEXITED(child_status));
  EXPECT_EQ(WEXITSTATUS(child_status), static_cast<int>(WriteHold::kUnknown));
}

}  // namespace
}  // namespace halvecote
