// Damaged, huge and special files run through the built program: each must end with the
// documented messages and exit status, never a signal. The big files are generated here into
// a scratch folder, and dumps rewritten while checks run by writers in child processes (where
// a check must not see the writer, it runs in this process). These tests carry a ctest
// timeout, so a hang fails rather than stalls.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "check/compliance_check.hpp"
#include "halvecote_config.hpp"
#include "platform/file_source.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::DefaultFilePath;
using test::ScopedTempDir;
using test::Staged;
using test::Utf16Bytes;
using Json = nlohmann::json;

using test::kHeader;
using test::kOlderTitle;
using test::Row;

std::string Report(const std::string& rows) { return kHeader + std::string(kOlderTitle) + rows; }

// Runs the program in `folder` on the files there, named relative to it, so that the
// expected messages need no scratch folder's name.
test::ProgramResult RunInFolder(const std::string& folder) {
  return test::RunCommand(folder, {HALVECOTE_CHECK_BINARY, "--data-dir=."}, {});
}

// What stands at each of the three default paths, and what the program makes of it.
struct Case {
  const char* label;
  Staged reference;
  Staged definition;
  Staged status;
  std::string out;
  int exit_status;
  std::string err = {};
};

// Stages the case in a fresh folder, runs the program there and compares. The folder goes
// with the case, so at most one case's big files exist at a time.
void RunCase(const Case& c) {
  SCOPED_TRACE(c.label);
  ScopedTempDir dir;
  dir.Stage("Brenmoor.cfg", c.reference);
  dir.Stage("Vantorel.cfg", c.definition);
  dir.Stage("Brenmoor.txt", c.status);
  const test::ProgramResult result = RunInFolder(dir.path());
  ASSERT_NE(result.status, -1) << "the program did not exit normally";
  EXPECT_EQ(result.status, c.exit_status);
  EXPECT_EQ(result.err, c.err);
  // Outputs of many megabytes are compared without printing them.
  if (c.out.size() > 4096) {
    EXPECT_EQ(result.out.size(), c.out.size());
    EXPECT_TRUE(result.out == c.out) << "output differs; its first bytes:\n"
                                     << result.out.substr(0, 400);
  } else {
    EXPECT_EQ(result.out, c.out);
  }
}

const std::string kReferences =
    "\xEF\xBB\xBF"
    "EngineVersion 2.0\n";

const std::string kEmptyDump = "Status File Empty: ./Brenmoor.txt\n";

TEST(HostileFileTest, EmptyBlankAndOddBytes) {
  using std::string_literals::operator""s;
  const Case cases[] = {
      // A status file without one status line is no dump: nothing is checked.
      {"three empty files", "", "", "", kEmptyDump, 65},
      {"only whitespace", " \t\r\n\v\f", "\n\n \t\v\f\r\n", "            \r\n\n  \n               ",
       kEmptyDump, 65},
      {"a line of tabs is a name without a colon", "", "", "\t\t\t\t\t\t\t\t\t\t\n",
       "Invalid Record: \t\t\t\t\t\t\t\t\t\t\n" + kEmptyDump, 65},
      {"only a byte order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB\xBF", kEmptyDump, 65},
      // NUL bytes are data: part of tokens, names and values, printed as they are.
      {"NUL bytes", "\0\0\0 1.0\n"s, "Na\0me STR \0 0\n"s, "Na\0me      : x\0y\n"s,
       "Invalid Attribute Name: \0\0\0\n"s + Report(Row("Na\0me"s, "\0"s, "x\0y"s)), 1},
      {"NUL bytes only", "\0\0\0\0"s, "\0\0\0\0"s, "\0\0\0\0\0\0\0\0\0\0\0"s,
       "Missing Value: \0\0\0\0\n"
       "Incomplete Record: \0\0\0\0\n"
       "Invalid Record: \0\0\0\0\0\0\0\0\0\0\0\n"s +
           kEmptyDump,
       65},
      // Bytes that are no UTF-8 are compared and printed byte for byte.
      {"invalid UTF-8", "\xC3\x28 \xFF\n", "\xFF\xFF INT \xC0\x80 0\nok STR \xE2\x82 0\n",
       "\xFF\xFF     : 1\nok        : \xE2\x82\n\xED\xA0\x80       : 2\n",
       "Invalid Attribute Name: \xC3\x28\nUnknown Record: \xED\xA0\x80\n" +
           Report(Row("\xFF\xFF", "\xC0\x80", "1")),
       1},
      // A UTF-16 mark makes the rest of a file UTF-16, however little is left of it.
      {"only UTF-16 byte order marks", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE", kEmptyDump, 65},
      {"UTF-16 that ends in an unpaired surrogate and an odd byte",
       "\xFF\xFE" + Utf16Bytes(u"EngineVersion 2.0\r\n", false),
       "\xFE\xFF" + Utf16Bytes(u"Engine VER EngineVer 0\r\nN STR x 0", true),
       "\xFF\xFE" + Utf16Bytes(u"Engine : 2.0\r\nN : x\xD83D", false) + "\x01",
       Report(Row("N", "x", "x\xEF\xBF\xBD\xEF\xBF\xBD")), 1},
      {"a broken byte order mark is data",
       "\xEF\xBB"
       "EngineVersion 1\n",
       "\xEF\xBBX INT 1 0\nYes INT 1 0\n", "X         : 1\nYes       : 1\n",
       "Invalid Attribute Name: \xEF\xBB"
       "EngineVersion\nUnknown Record: X\n" +
           Report(Row("\xEF\xBBX", "1", "")),
       1},
  };
  for (const Case& c : cases) {
    RunCase(c);
  }
}

// A file's path as the program names it, read from its working folder (see Run).
std::string ShownPath(const char* name) { return std::string("./") + name; }

std::string Unreadable(const char* name, const char* reason = "Is a directory") {
  return "halvecote-check: " + ShownPath(name) + ": " + reason + "\n";
}

TEST(HostileFileTest, DirectoryInPlaceOfAFile) {
  const Staged definitions = "Limit INT 5 0\nEngine VER EngineVer 0\n";
  const Staged status = "Limit     : 9\nEngine    : 2.0\n";
  const Case cases[] = {
      {"reference version file", Staged::Folder(), definitions, status,
       "Error Reading Brenmoor.cfg\n" + Report(Row("Limit", "5", "9")), 1,
       Unreadable("Brenmoor.cfg")},
      {"definition file: nothing is checked, the status file is not read", kReferences,
       Staged::Folder(), status, "Error Reading Vantorel.cfg\n", 66, Unreadable("Vantorel.cfg")},
      {"status file: nothing is checked", kReferences, definitions, Staged::Folder(),
       "Error Reading " + ShownPath("Brenmoor.txt") + "\n", 66, Unreadable("Brenmoor.txt")},
      {"all three: the status file is not read", Staged::Folder(), Staged::Folder(),
       Staged::Folder(), "Error Reading Brenmoor.cfg\nError Reading Vantorel.cfg\n", 66,
       Unreadable("Brenmoor.cfg") + Unreadable("Vantorel.cfg")},
  };
  for (const Case& c : cases) {
    RunCase(c);
  }
}

// A folder's time says nothing of a dump: an old folder in the status file's place is as
// unreadable with --max-age as without it, not a stale dump.
TEST(HostileFileTest, OldFolderInPlaceOfTheStatusFile) {
  const ScopedTempDir dir;
  dir.Stage("Brenmoor.cfg", kReferences);
  dir.Stage("Vantorel.cfg", "Limit INT 5 0\n");
  dir.Stage("Brenmoor.txt", Staged::Folder());
  const std::string folder = DefaultFilePath(dir.path(), "Brenmoor.txt");
  const timespec five_days_ago[2] = {{std::time(nullptr) - 5 * 86400, 0},
                                     {std::time(nullptr) - 5 * 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), five_days_ago, 0), 0);
  for (const char* max_age : {"--max-age=1d", "--max-age=90m"}) {
    SCOPED_TRACE(max_age);
    const test::ProgramResult result =
        test::RunCommand(dir.path(), {HALVECOTE_CHECK_BINARY, "--data-dir=.", max_age}, {});
    EXPECT_EQ(result.out, "Error Reading ./Brenmoor.txt\n");
    EXPECT_EQ(result.err, "halvecote-check: ./Brenmoor.txt: Is a directory\n");
    EXPECT_EQ(result.status, 66);
  }
}

// Each big case is made only when it runs.
TEST(HostileFileTest, HugeFiles) {
  constexpr std::size_t kFiftyMegabytes = std::size_t{50} * 1024 * 1024;
  const std::vector<std::function<Case()>> cases = {
      // Far past the longest line or token a reader takes: the file is not used.
      [&] {
        const std::string value(kFiftyMegabytes, 'v');
        return Case{"a 50 MB line in the status file is no dump",
                    kReferences,
                    "Payload STR x 0\n",
                    "Other     : 1\nPayload   : " + value,
                    "Status File Too Large: ./Brenmoor.txt\n",
                    65};
      },
      [&] {
        const std::string name(kFiftyMegabytes, 'N');
        return Case{"a 50 MB line in the definition file is no definition file",
                    kReferences,
                    name + " INT 5 0",
                    "Other     : 1\n",
                    "Error Reading Vantorel.cfg\n",
                    66,
                    Unreadable("Vantorel.cfg", "a token longer than 1 MiB")};
      },
      [] {
        // Reading stops at the 64th row; r0 is compliant, r1 to r62 have no value.
        std::string definitions;
        for (int i = 0; i < 1000000; ++i) {
          definitions += "r" + std::to_string(i) + " INT 9 0\n";
        }
        std::string rows;
        for (int i = 1; i < 63; ++i) {
          rows += Row("r" + std::to_string(i), "9", "");
        }
        return Case{"a million tiny rows in the definition file",
                    kReferences,
                    definitions,
                    "r0        : 1\n",
                    "Too Many Records: r63\n" + Report(rows),
                    62};
      },
      [] {
        // Short lines (under 10 bytes) alternate with records; the last record wins.
        std::string status;
        status.reserve(std::size_t{95} * 1000 * 1000);
        for (int i = 0; i < 10000000; ++i) {
          status += i % 2 == 0 ? "Lim : 1\n" : "Limit : " + std::to_string(i % 10) + "\n";
        }
        return Case{"ten million short lines in the status file",
                    kReferences,
                    "Limit INT 5 0\nQuiet STR on 0\n",
                    status,
                    Report(Row("Limit", "5", "9") + Row("Quiet", "on", "")),
                    2};
      },
  };
  for (const auto& make : cases) {
    RunCase(make());
  }
}

// A FIFO to create and what to write into it.
struct Pipe {
  std::string path;
  std::string content;
  std::string vanish;  // a file removed once the program has opened this FIFO
};

// Writes into each FIFO in turn from a child process, the way another program would pipe it
// in. Opening a FIFO for writing waits for its reader, so the child follows the program's
// reading order. Returns the child's id, or -1.
pid_t StartWriter(const std::vector<Pipe>& pipes) {
  for (const Pipe& pipe : pipes) {
    if (mkfifo(pipe.path.c_str(), 0600) != 0) {
      ADD_FAILURE() << "mkfifo " << pipe.path;
      return -1;
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    for (const Pipe& pipe : pipes) {
      const int fd = open(pipe.path.c_str(), O_WRONLY);
      if (fd < 0) {
        _exit(1);
      }
      if (!pipe.vanish.empty()) {
        unlink(pipe.vanish.c_str());
      }
      std::size_t done = 0;
      while (done < pipe.content.size()) {
        const ssize_t wrote = write(fd, pipe.content.data() + done, pipe.content.size() - done);
        if (wrote <= 0) {
          _exit(1);
        }
        done += static_cast<std::size_t>(wrote);
      }
      close(fd);
    }
    _exit(0);
  }
  return child;
}

// Once the program has exited the writer is done or can never be: a writer still waiting for
// a reader that never came is stopped. The program's output tells whether it read the FIFOs.
void StopWriter(pid_t writer) {
  kill(writer, SIGKILL);
  int ignored = 0;
  waitpid(writer, &ignored, 0);
}

// A FIFO is read as a stream once a writer opens it; the program waits for that writer as
// any reader of a pipe does. The status FIFO carries more than a pipe buffer holds before its
// records, so the program must drain it while the writer is still writing.
TEST(HostileFileTest, FifosAreReadAsStreams) {
  ScopedTempDir dir;
  const std::string status = std::string(200000, ' ') + "\nLimit     : 9\nEngine    : 1.0\n";
  const pid_t writer = StartWriter({
      {DefaultFilePath(dir.path(), "Brenmoor.cfg"), kReferences, ""},
      {DefaultFilePath(dir.path(), "Vantorel.cfg"), "Limit INT 5 0\nEngine VER EngineVer 0\n", ""},
      {DefaultFilePath(dir.path(), "Brenmoor.txt"), status, ""},
  });
  ASSERT_GT(writer, 0);
  const test::ProgramResult result = RunInFolder(dir.path());
  StopWriter(writer);
  EXPECT_EQ(result.out, Report(Row("Limit", "5", "9") + Row("Engine", "2.0", "1.0")));
  EXPECT_EQ(result.status, 2);
}

// Runs the program in `folder` as RunInFolder does, in `format`, with its address space
// limited to 64 MiB: a reader that holds a whole line or file of these inputs runs out of
// memory (71) long before it is done, and one that reads without end never ends. A sanitized
// program, whose shadow memory alone is larger, runs without the limit: it must still end.
test::ProgramResult RunInFolderWithin64MiB(const std::string& folder, const char* format) {
  const char* limit =
      HALVECOTE_SANITIZED ? "exec \"$0\" \"$@\"" : "ulimit -v 65536 && exec \"$0\" \"$@\"";
  return test::RunCommand(
      folder, {"/bin/sh", "-c", limit, HALVECOTE_CHECK_BINARY, "--data-dir=.", format}, {});
}

// Keeps writing short lines into the FIFO at `path` until the reader goes away, from a child
// process. Returns the child's id, or -1.
pid_t StartEndlessWriter(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "mkfifo " << path;
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      _exit(1);
    }
    std::string lines;
    for (int i = 0; i < 32768; ++i) {
      lines += "x\n";
    }
    while (write(fd, lines.data(), lines.size()) > 0) {
    }
    _exit(0);
  }
  return child;
}

// Inputs that never end, or hold a line or token of hundreds of megabytes, end the run by
// themselves within the readers' limits, with their message and status, in the text and JSON
// forms alike and in little memory.
TEST(HostileFileTest, EndlessAndHugeInputsEndWithinTheLimits) {
  struct LimitCase {
    const char* label;
    std::function<void(const ScopedTempDir&)> stage;  // what it puts in place of a file
    std::string out;
    int exit_status;
    std::string err;
    std::string json_state;  // of the file that went past its limit
    std::string json_error;
    const char* json_file = "status";
    bool fifo = false;  // the status file is a FIFO that a writer fills without end
  };
  const std::string too_large = "Status File Too Large: ./Brenmoor.txt\n";
  const LimitCase cases[] = {
      {"the status file a link to /dev/zero",
       [](const ScopedTempDir& dir) {
         ASSERT_EQ(symlink("/dev/zero", DefaultFilePath(dir.path(), "Brenmoor.txt").c_str()), 0);
       },
       too_large, 65, "", "too_large", "holds a line longer than 1 MiB"},
      {"the status file a FIFO fed short lines for ever", [](const ScopedTempDir&) {}, too_large,
       65, "", "too_large", "is larger than 1 GiB", "status", true},
      {"a status line of 300 MB",
       [](const ScopedTempDir& dir) {
         const std::string path = DefaultFilePath(dir.path(), "Brenmoor.txt");
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         ASSERT_GE(fd, 0);
         const std::string head = "Other     : 1\nPayload   : ";
         ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
         const std::string block(std::size_t{1} << 20, 'v');
         for (int i = 0; i < 300; ++i) {
           ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
         }
         close(fd);
       },
       too_large, 65, "", "too_large", "holds a line longer than 1 MiB"},
      {"a definition token of 2 MiB",
       [](const ScopedTempDir& dir) {
         dir.Stage("Vantorel.cfg",
                   "Payload STR x 0\nLong STR " + std::string(std::size_t{2} << 20, 'd') + " 0\n");
       },
       "Error Reading Vantorel.cfg\n", 66, Unreadable("Vantorel.cfg", "a token longer than 1 MiB"),
       "unreadable", "a token longer than 1 MiB", "definitions"},
  };
  for (const LimitCase& c : cases) {
    for (const char* format : {"--format=text", "--format=json"}) {
      SCOPED_TRACE(std::string(c.label) + ", " + format);
      ScopedTempDir dir;
      dir.Stage("Brenmoor.cfg", kReferences);
      dir.Stage("Vantorel.cfg", "Payload STR x 0\n");
      c.stage(dir);
      const pid_t writer =
          c.fifo ? StartEndlessWriter(DefaultFilePath(dir.path(), "Brenmoor.txt")) : 0;
      ASSERT_GE(writer, 0);
      const test::ProgramResult result = RunInFolderWithin64MiB(dir.path(), format);
      if (writer > 0) {
        StopWriter(writer);
      }
      ASSERT_NE(result.status, -1) << "the program did not exit normally: signal " << result.signal;
      EXPECT_EQ(result.status, c.exit_status) << result.err;
      if (std::string_view(format) == "--format=text") {
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        continue;
      }
      const Json json = Json::parse(result.out, nullptr, false);
      if (json.is_discarded()) {
        ADD_FAILURE() << "no JSON document: " << result.out.substr(0, 400);
        continue;
      }
      EXPECT_EQ(json.at("exit_status"), c.exit_status);
      EXPECT_EQ(json.at("messages"), Json::array({c.out.substr(0, c.out.size() - 1)}));
      const Json& file = json.at("files").at(c.json_file);
      EXPECT_EQ(file.at("state"), c.json_state);
      EXPECT_EQ(file.at("error"), c.json_error);
    }
  }
}

// A file that exists when the program starts but is gone when its turn comes. The reference
// version file is a FIFO, so the file is removed while the program is certainly still
// reading that: the program opens each file only when it reads it.
TEST(HostileFileTest, FileVanishesBeforeItIsRead) {
  struct VanishCase {
    const char* label;
    const char* vanishing;
    std::string out;
    int exit_status;
  };
  constexpr char kGone[] = "No such file or directory";
  const VanishCase cases[] = {
      {"definition file: the status file is not read", "Vantorel.cfg",
       "Error Reading Vantorel.cfg\n", 66},
      {"status file", "Brenmoor.txt", "Error Reading " + ShownPath("Brenmoor.txt") + "\n", 66},
  };
  for (const VanishCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir dir;
    dir.Stage("Vantorel.cfg", "Limit INT 5 0\n");
    dir.Stage("Brenmoor.txt", "Limit     : 1\n");
    const pid_t writer = StartWriter({{DefaultFilePath(dir.path(), "Brenmoor.cfg"), kReferences,
                                       DefaultFilePath(dir.path(), c.vanishing)}});
    ASSERT_GT(writer, 0);
    const test::ProgramResult result = RunInFolder(dir.path());
    StopWriter(writer);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.exit_status);
    EXPECT_EQ(result.err, Unreadable(c.vanishing, kGone));
  }
}

// A dump that its writer rewrites while checks run. Rewritten in place (truncated, then
// written line by line, as a shell redirection does) a check must either see the whole dump
// or say it could not read it; renamed over the old one, every check sees a whole dump.
void ChecksRaceAWriter(bool rename_over) {
  ScopedTempDir dir;
  std::string definitions;
  std::string status;
  // Twenty rows that pass and one that fails: a dump cut anywhere gives another count.
  for (int i = 0; i < 20; ++i) {
    definitions += "Pass" + std::to_string(i) + " INT 10 0\n";
    status += "Pass" + std::to_string(i) + " : 5\n";
  }
  definitions += "Last INT 10 0\n";
  status += "Last : 12\n";
  dir.Stage("Brenmoor.cfg", "Version 1.0\n");
  dir.Stage("Vantorel.cfg", definitions);
  const std::string dump = dir.Stage("Brenmoor.txt", status);
  {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // Rewrites the dump for as long as the parent lets it, a write per line, pausing between
      // rewrites as a writer on a schedule would, but often enough to meet many of the checks.
      // A writer that stalls for longer than the check waits for a dump to hold still, in the
      // middle of a rewrite, cannot be told from one that has finished; a busy machine can
      // stall one that yields between its lines, so this one does not.
      const std::string fresh = dump + ".new";
      for (;;) {
        const std::string target = rename_over ? fresh : dump;
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
          _exit(1);
        }
        for (std::size_t at = 0; at < status.size();) {
          const std::size_t end = status.find('\n', at) + 1;
          if (write(fd, status.data() + at, end - at) < 0) {
            _exit(1);
          }
          at = end;
        }
        close(fd);
        if (rename_over && rename(fresh.c_str(), dump.c_str()) != 0) {
          _exit(1);
        }
        usleep(250000);
      }
    }
    int whole = 0;
    // Long enough for a dozen rewrites, each of which some check meets.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int run = 0; run < 1000 && std::chrono::steady_clock::now() < until; ++run) {
      const test::ProgramResult result = RunInFolder(dir.path());
      if (result.status == 1) {
        ++whole;
        EXPECT_EQ(result.out, Report(Row("Last", "10", "12")));
      } else {
        EXPECT_FALSE(rename_over) << "a renamed dump is always whole";
        EXPECT_EQ(result.status, 66) << result.out;
        EXPECT_EQ(result.out, "Error Reading ./Brenmoor.txt\n");
        EXPECT_EQ(result.err, "halvecote-check: ./Brenmoor.txt: changed while being read\n");
      }
    }
    StopWriter(writer);
    // The check waits for a dump that is being written to hold still, so most runs see it.
    EXPECT_GT(whole, 0);
  }
}

TEST(HostileFileTest, DumpRenamedOverWhileChecksRun) { ChecksRaceAWriter(true); }

TEST(HostileFileTest, DumpRewrittenInPlaceWhileChecksRun) { ChecksRaceAWriter(false); }

// How a writer stamps the dump's time after each write.
enum class Stamp {
  kSystem,        // as the system does
  kWholeSeconds,  // cut to the second, as file systems that keep whole seconds do
  kHourAhead,     // an hour ahead of the clock, as a writer on a wrong clock does
};

// A writer that holds the dump open while it rewrites it in place, as the product does: it
// truncates the dump, then writes it a line at a time, pausing `line_pause_ms` after each line
// and `half_pause_ms` once half the lines are written; a quarter of a second later it begins
// again.
struct InPlaceWriter {
  int half_pause_ms;
  int line_pause_ms;
  Stamp stamp;
};

// Starts `writer` on `dump` in a child process, which runs until it is stopped; its id, or -1.
pid_t StartInPlaceWriter(const std::string& dump, const std::string& content,
                         const InPlaceWriter& writer) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t end = std::min(content.find('\n', at), content.size() - 1) + 1;
    lines.push_back(content.substr(at, end - at));
    at = end;
  }
  const pid_t child = fork();
  if (child != 0) {
    return child;
  }
  const auto stamp = [&writer](int fd) {
    if (writer.stamp == Stamp::kSystem) {
      return;
    }
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    if (writer.stamp == Stamp::kWholeSeconds) {
      times[1].tv_nsec = 0;
    } else {
      times[1].tv_sec += 3600;
    }
    if (futimens(fd, times) != 0) {
      _exit(1);
    }
  };
  for (;;) {
    const int fd = open(dump.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
      _exit(1);
    }
    stamp(fd);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (write(fd, lines[i].data(), lines[i].size()) != static_cast<ssize_t>(lines[i].size())) {
        _exit(1);
      }
      stamp(fd);
      usleep(static_cast<useconds_t>(
          1000 * (i + 1 == lines.size() / 2 ? writer.half_pause_ms : writer.line_pause_ms)));
    }
    close(fd);
    usleep(250000);
  }
}

// One way to check the example files in a folder: the exit status, and everything the check
// said as one text.
struct Checker {
  const char* label;
  std::function<std::pair<int, std::string>(const std::string& folder)> run;
  // What it says of a dump that never held still, in the folder.
  std::function<std::string(const std::string& folder)> changing;
  // What it says of a dump whose writer held it open for all of the wait; nothing where the
  // check cannot see the writer.
  std::optional<std::string> held_open = std::nullopt;
};

// The built program, which asks the system about the dump's writers: the tests' user owns the
// dump, so the system tells.
const Checker kProgram = {
    "the program, which sees the writer",
    [](const std::string& folder) {
      const test::ProgramResult result = RunInFolder(folder);
      return std::pair(result.status, result.out + result.err);
    },
    [](const std::string& /*folder*/) {
      return "Error Reading ./Brenmoor.txt\n"
             "halvecote-check: ./Brenmoor.txt: changed while being read\n";
    },
    "Error Reading ./Brenmoor.txt\n"
    "halvecote-check: ./Brenmoor.txt: held open by a writer\n",
};

// A file read as a check reads it, on a system that cannot tell who writes it (as for a user
// who may not ask, or on a network file system).
class UnseenWriters final : public ByteSource {
 public:
  explicit UnseenWriters(const std::string& path) : file_(path) { set_error(file_.error()); }

  bool is_open() const override { return file_.is_open(); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = file_.Read(buffer, size);
    set_error(file_.error());
    return got;
  }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return file_.Status(); }

  FileSource file_;
};

// A check in this process whose files cannot say who writes them, so that only the file's
// time and bytes can tell whether the dump is whole.
const Checker kUnseen = {
    "a check that cannot see the writer",
    [](const std::string& folder) {
      MessageLog messages;
      ComplianceCheck check(
          DefaultInputFiles(folder + "/"), {}, platform::SystemTimeZone(), messages,
          [](const std::string& path) { return std::make_unique<UnseenWriters>(path); });
      CheckSettings settings;
      settings.now = platform::Now();
      const CheckOutcome outcome = check.RunCheck(settings);
      std::string said = test::Joined(messages);
      for (const RowOutcome& row : outcome.rows) {
        said += row.name + " = " + row.actual.value_or("(none)") + "\n";
      }
      return std::pair(outcome.exit_status, said);
    },
    [](const std::string& folder) { return "Error Reading " + folder + "/Brenmoor.txt\n"; },
};

// Checks the example files over and over while `writer` rewrites the dump: each must report
// what a check of the dump at rest reports (3 rows older) or that it changed while being read
// or was held open by its writer (66), never the rows of a dump half written.
void ChecksMeetAnInPlaceWriter(const InPlaceWriter& writer, const Checker& checker) {
  SCOPED_TRACE(checker.label);
  // A check that meets the writer at work lasts until the writer is done, so a few run side by
  // side, each starting its next check where its last ended: together they fall all over the
  // writer's round. Each runs in a folder of its own, where the program leaves its output,
  // with the policy files and a link to the one dump.
  constexpr int kSideBySide = 3;
  const ScopedTempDir dump_folder;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  const std::string content = test::ReadFile(examples + "Brenmoor.txt");
  const std::string dump = dump_folder.Stage("Brenmoor.txt", content);
  std::vector<std::unique_ptr<ScopedTempDir>> folders;
  for (int i = 0; i < kSideBySide; ++i) {
    folders.push_back(std::make_unique<ScopedTempDir>());
    for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg"}) {
      folders.back()->Stage(name, test::ReadFile(examples + name));
    }
    ASSERT_EQ(symlink(dump.c_str(), (folders.back()->path() + "/Brenmoor.txt").c_str()), 0);
  }
  const std::pair<int, std::string> at_rest = checker.run(folders.front()->path());
  // The examples' dates lie within their rows' windows until 2036.
  ASSERT_EQ(at_rest.first, 3) << at_rest.second;

  const pid_t child = StartInPlaceWriter(dump, content, writer);
  ASSERT_GT(child, 0);
  std::vector<std::vector<std::pair<int, std::string>>> found(kSideBySide);
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> checks;
    for (int i = 0; i < kSideBySide; ++i) {
      checks.emplace_back([&, i] {
        while (std::chrono::steady_clock::now() < until) {
          found[i].push_back(checker.run(folders[i]->path()));
        }
      });
      usleep(100000);
    }
    for (std::thread& check : checks) {
      check.join();
    }
  }
  StopWriter(child);
  int runs = 0;
  int whole = 0;
  for (int i = 0; i < kSideBySide; ++i) {
    for (const std::pair<int, std::string>& result : found[i]) {
      ++runs;
      if (result.first == 66) {
        if (result.second != checker.held_open) {
          EXPECT_EQ(result.second, checker.changing(folders[i]->path()));
        }
      } else {
        ++whole;
        EXPECT_EQ(result, at_rest);
      }
    }
  }
  // Most checks wait until the writer is done and see the whole dump.
  EXPECT_GT(whole, runs / 2) << whole << " of " << runs << " runs saw the whole dump";
}

// The writer pauses half way for longer than a dump's time is watched: only the system can
// tell that it is not done.
TEST(HostileFileTest, ChecksWaitForAWriterThatPausesHalfWay) {
  ChecksMeetAnInPlaceWriter({500, 0, Stamp::kSystem}, kProgram);
}

// The writer's stamps tell no age: a dump written a moment ago looks up to a second old, or
// an hour from now. Where the system cannot see the writer, two readings 100 ms apart must
// agree; a writer that paused longer between its lines could not be told from one at rest.
TEST(HostileFileTest, ChecksDoNotTrustAWriterClock) {
  for (const Stamp stamp : {Stamp::kWholeSeconds, Stamp::kHourAhead}) {
    SCOPED_TRACE(stamp == Stamp::kWholeSeconds ? "whole seconds" : "an hour ahead");
    for (const Checker* checker : {&kProgram, &kUnseen}) {
      ChecksMeetAnInPlaceWriter({20, 20, stamp}, *checker);
    }
  }
}

// A user, nobody on most systems, whom the policy's path must not trust.
constexpr uid_t kOtherUser = 65534;

// Runs `action` in a child process as kOtherUser, without root's groups; whether it
// succeeded.
bool AsOtherUser(const std::function<bool()>& action) {
  const pid_t child = fork();
  if (child == 0) {
    const bool done = setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 &&
                      setuid(kOtherUser) == 0 && action();
    _exit(done ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool Renamed(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Whoever may change a folder on the policy's way, or a link in it, may swap the policy for
// one that passes: each such way is named as --check-definitions, JSON and the metrics name
// a policy that others may write. Where the case says how, that user then does it, to show
// the fault is real: the check that followed the policy now passes. Needs root, to give
// folders and links to another user.
TEST(HostileFileTest, WhoMayWriteThePolicyAlongItsWholePath) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give folders and links to another user";
  }
  const std::string folder_problem =
      ": a folder on its path can be written by users other than the administrators: any of "
      "them can replace what is in it and change what every check decides\n";
  const std::string link_problem =
      ": a link on its path can be replaced by users other than the administrators: any of "
      "them can point it elsewhere and change what every check decides\n";
  const std::string own_folder_problem =
      ": its folder can be written by users other than the administrators: any of them can "
      "replace the files in it and change what every check decides\n";
  const std::string policy = "Mode STR Normal 0\n";
  const std::string passing_policy = "Mode STR Off 0\n";
  struct Way {
    std::string data_dir;               // under the scratch folder
    std::string problems;               // as --check-definitions lists them, named by `root`
    bool references_writable = true;    // the reference file's way passes the fault too
    std::function<bool()> attack = {};  // what kOtherUser does, as kOtherUser
    bool attack_works = true;
  };
  struct Case {
    const char* label;
    std::function<Way(const ScopedTempDir&, const std::string& root)> stage;
    const char* who = "";  // whom standard error names, for a way that others may change
  };
  const auto stage_policy = [&](const ScopedTempDir& dir, const std::string& folder,
                                const std::string& definitions) {
    dir.Stage(folder + "/Vantorel.cfg", definitions);
    dir.Stage(folder + "/Brenmoor.cfg", "Version 1.2\n");
    dir.Stage(folder + "/Brenmoor.txt", "Mode : Off\n");
  };
  const Case cases[] = {
      {"a clean path of root's folders",
       [&](const ScopedTempDir& dir, const std::string&) {
         stage_policy(dir, "policy", policy);
         return Way{"policy", ""};
       }},
      {"the definition file is a link into a folder that anyone may write",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "policy", policy);
         const std::string target = dir.Stage("open/Vantorel.cfg", policy);
         dir.Stage("open/new.cfg", passing_policy);
         EXPECT_EQ(chmod((root + "/open").c_str(), 0777), 0);
         std::filesystem::remove(root + "/policy/Vantorel.cfg");
         std::filesystem::create_symlink(target, root + "/policy/Vantorel.cfg");
         return Way{"policy", "Vantorel.cfg: " + root + "/open" + folder_problem, false, [root] {
                      // Root's file, but anyone may rename another over it.
                      return Renamed(root + "/open/new.cfg", root + "/open/Vantorel.cfg");
                    }};
       },
       "group root (gid 0) and every user (mode 0777)"},
      {"a user who owns a folder above swaps root's current and old folders",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "upper/current", policy);
         stage_policy(dir, "upper/old", passing_policy);
         EXPECT_EQ(chown((root + "/upper").c_str(), kOtherUser, kOtherUser), 0);
         EXPECT_EQ(chmod((root + "/upper").c_str(), 0755), 0);
         return Way{"upper/current", "Vantorel.cfg: " + root + "/upper" + folder_problem, true,
                    [root] {
                      return Renamed(root + "/upper/current", root + "/upper/gone") &&
                             Renamed(root + "/upper/old", root + "/upper/current");
                    }};
       },
       "its owner nobody (uid 65534) (mode 0755)"},
      {"a user who may write the link's target folder renames an old policy over it",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "policy", policy);
         const std::string target = dir.Stage("target/Vantorel.cfg", policy);
         dir.Stage("target/old.cfg", passing_policy);
         EXPECT_EQ(chown((root + "/target").c_str(), kOtherUser, kOtherUser), 0);
         EXPECT_EQ(chmod((root + "/target").c_str(), 0755), 0);
         std::filesystem::remove(root + "/policy/Vantorel.cfg");
         std::filesystem::create_symlink(target, root + "/policy/Vantorel.cfg");
         return Way{"policy", "Vantorel.cfg: " + root + "/target" + folder_problem, false, [root] {
                      return Renamed(root + "/target/old.cfg", root + "/target/Vantorel.cfg");
                    }};
       },
       "its owner nobody (uid 65534) (mode 0755)"},
      {"a link of another user on the way to both files",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "policy", policy);
         std::filesystem::create_directory_symlink(root + "/policy", root + "/link");
         EXPECT_EQ(lchown((root + "/link").c_str(), kOtherUser, kOtherUser), 0);
         return Way{"link", "Vantorel.cfg: " + root + "/link" + link_problem};
       },
       "its owner nobody (uid 65534)"},
      {"a sticky folder that anyone may write, above a folder of root",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "sticky/policy", policy);
         stage_policy(dir, "sticky/old", passing_policy);
         EXPECT_EQ(chmod((root + "/sticky").c_str(), 01777), 0);
         return Way{"sticky/policy", "", false,
                    [root] {
                      return Renamed(root + "/sticky/policy", root + "/sticky/gone") ||
                             Renamed(root + "/sticky/old", root + "/sticky/policy");
                    },
                    false};
       }},
      {"the policy right in a sticky folder that anyone may write",
       [&](const ScopedTempDir& dir, const std::string& root) {
         stage_policy(dir, "sticky", policy);
         EXPECT_EQ(chmod((root + "/sticky").c_str(), 01777), 0);
         return Way{"sticky", "Vantorel.cfg: " + root + "/sticky" + own_folder_problem};
       },
       "group root (gid 0) and every user (mode 1777)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ScopedTempDir dir;
    // Others must reach the scratch folder to attack what is in it; the folder is root's.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string root = std::filesystem::canonical(dir.path()).string();
    const Way way = c.stage(dir, root);
    const bool writable = !way.problems.empty();
    const std::string data_dir = "--data-dir=" + root + "/" + way.data_dir;
    const auto run = [&](std::vector<std::string> options) {
      options.insert(options.begin(), {HALVECOTE_CHECK_BINARY, data_dir});
      return test::RunCommand(root, options, {});
    };

    const test::ProgramResult definitions_check = run({"--check-definitions"});
    EXPECT_EQ(definitions_check.out,
              writable ? way.problems + "1 problem in Vantorel.cfg\n" : "no problems found\n");
    EXPECT_EQ(definitions_check.status, writable ? 65 : 0);

    const test::ProgramResult json = run({"--format=json"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report.at("files").at("definitions").at("writable_by_others"), writable);
    EXPECT_EQ(report.at("files").at("references").at("writable_by_others"),
              writable && way.references_writable);
    const nlohmann::json& listed = report.at("policy_problems");
    EXPECT_EQ(listed.size(), writable ? 1U : 0U) << listed;
    if (writable && !listed.empty()) {
      EXPECT_EQ(listed[0].at("file").get<std::string>() + ": " +
                    listed[0].at("name").get<std::string>() + ": " +
                    listed[0].at("problem").get<std::string>() + "\n",
                way.problems);
    }
    const std::string metrics = run({"--format=prometheus"}).out;
    EXPECT_NE(metrics.find(std::string("\nhalvecote_policy_writable_by_others ") +
                           (writable ? "1" : "0") + "\n"),
              std::string::npos)
        << metrics;

    const test::ProgramResult check = run({});
    EXPECT_EQ(check.status, 1) << check.out;
    // The text report stays as it was; standard error names the part, who may change it and
    // the command that stops them.
    const std::string said = " may change it; to take that away: ";
    EXPECT_EQ(check.err.find(said) != std::string::npos, writable) << check.err;
    if (writable) {
      const std::string name = way.problems.substr(0, way.problems.find(": ", 14));
      EXPECT_EQ(check.err.substr(0, check.err.find(said)),
                "halvecote-check: " + name.substr(name.find(": ") + 2) + ": " + c.who)
          << check.err;
    }
    if (way.attack) {
      EXPECT_EQ(AsOtherUser(way.attack), way.attack_works);
      EXPECT_EQ(run({}).status, way.attack_works ? 0 : 1) << "after the attack";
    }
    if (!writable) {
      continue;
    }
    // The command that standard error gives mends the way: run as root on the same way
    // staged afresh, it leaves nothing to name, and the attack no longer works.
    const ScopedTempDir again;
    ASSERT_EQ(chmod(again.path().c_str(), 0755), 0);
    const std::string again_root = std::filesystem::canonical(again.path()).string();
    const Way staged = c.stage(again, again_root);
    const std::string again_dir = "--data-dir=" + again_root + "/" + staged.data_dir;
    const auto run_again = [&](std::vector<std::string> options) {
      options.insert(options.begin(), {HALVECOTE_CHECK_BINARY, again_dir});
      return test::RunCommand(again_root, options, {});
    };
    const std::string err = run_again({}).err;
    std::size_t at = 0;
    while ((at = err.find(said, at)) != std::string::npos) {
      at += said.size();
      const std::string command = err.substr(at, err.find('\n', at) - at);
      EXPECT_EQ(test::RunCommand(again_root, {"/bin/sh", "-c", command}, {}).status, 0) << command;
    }
    const test::ProgramResult mended = run_again({"--check-definitions"});
    EXPECT_EQ(mended.out, "no problems found\n") << err;
    EXPECT_EQ(mended.err, "");
    if (staged.attack) {
      EXPECT_FALSE(AsOtherUser(staged.attack)) << "after " << err;
      EXPECT_EQ(run_again({}).status, 1) << "after the mended way's attack";
    }
  }
}

// Output stays bounded whatever the dump holds: the JSON report keeps the first hundred
// messages and counts the rest.
TEST(HostileFileTest, JsonKeepsAHundredMessages) {
  ScopedTempDir dir;
  dir.Stage("Brenmoor.cfg", "Version 1.0\n");
  dir.Stage("Vantorel.cfg", "Mode STR On 0\n");
  std::string status = "Mode      : On\n";
  constexpr int kUnknown = 300000;
  for (int i = 0; i < kUnknown; ++i) {
    status += "Stranger" + std::to_string(i) + " : 1\n";
  }
  dir.Stage("Brenmoor.txt", status);
  const test::ProgramResult result =
      test::RunCommand(dir.path(), {HALVECOTE_CHECK_BINARY, "--data-dir=.", "--format=json"}, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_LT(result.out.size(), std::size_t{16384});
  EXPECT_NE(result.out.find("\"Unknown Record: Stranger99\"]"), std::string::npos);
  EXPECT_NE(result.out.find("\"messages_omitted\":" + std::to_string(kUnknown - 100) + ","),
            std::string::npos);
}

// A fleet's metrics wait in scratch files until the last machine is checked. When the disk
// fills, whether under them or under the result's own new file, the last whole result stays
// and nothing is left behind: a collector must never serve a part.
TEST(HostileFileTest, FleetMetricsOnAFullDiskKeepTheLastResult) {
  const ScopedTempDir dir;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg"}) {
    dir.Stage(name, test::ReadFile(examples + name));
  }
  const std::string dump = test::ReadFile(examples + "Brenmoor.txt");
  const std::time_t written = std::time(nullptr) - 3600;
  for (int i = 0; i < 300; ++i) {
    dir.Stage("dumps/WS-" + std::to_string(i) + ".txt", Staged(dump).ModifiedAt(written));
  }
  dir.Stage("out/metrics.prom", "old\n");
  struct Case {
    const char* label;
    std::string scratch;  // TMPDIR
  };
  const Case cases[] = {
      {"scratch files on the full disk", dir.path() + "/out"},
      // Scratch files that cannot be made wait in memory; the result's file then fills.
      {"no scratch folder", dir.path() + "/missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Files may grow to 8 blocks of 512 bytes; past that a write fails with EFBIG rather than
    // ending the program, since the signal is ignored.
    const test::ProgramResult result = test::RunCommand(
        dir.path(),
        {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", HALVECOTE_CHECK_BINARY,
         "--data-dir=.", "--fleet", "--format=prometheus", "--output=out/metrics.prom", "dumps"},
        {"TMPDIR=" + c.scratch});
    EXPECT_EQ(result.status, 74) << result.err;
    EXPECT_EQ(test::ReadFile(dir.path() + "/out/metrics.prom"), "old\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/out")) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"metrics.prom"});
  }
}

// The example policy in a fresh folder, with the example dump.
void StageExampleCheck(const ScopedTempDir& dir) {
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
    dir.Stage(name, test::ReadFile(examples + name));
  }
}

// Starts a child process that opens `dump` with `flags`, does `take` with the descriptor and,
// once that has worked, tells this process so and holds the dump until it is stopped; its
// id, or -1 when it could not get that far.
pid_t HoldInChild(const std::string& dump, int flags, const std::function<bool(int)>& take) {
  int told[2];
  if (pipe(told) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(told[0]);
    const int fd = open(dump.c_str(), flags);
    if (fd < 0 || !take(fd) || write(told[1], "x", 1) != 1) {
      _exit(1);
    }
    for (;;) {
      pause();
    }
  }
  close(told[1]);
  char byte = 0;
  const bool held = child > 0 && read(told[0], &byte, 1) == 1;
  close(told[0]);
  if (child > 0 && !held) {
    StopWriter(child);
  }
  return held ? child : -1;
}

// A dump that another process keeps open for writing, and never finishes, gives no check:
// each form says that a writer held it open, not that it changed, once the wait's 2 s are up.
TEST(HostileFileTest, ADumpHeldOpenForWritingIsNamedSo) {
  const ScopedTempDir dir;
  StageExampleCheck(dir);
  const pid_t writer = HoldInChild(DefaultFilePath(dir.path(), "Brenmoor.txt"), O_WRONLY | O_APPEND,
                                   [](int) { return true; });
  ASSERT_GT(writer, 0);
  struct Form {
    const char* format;
    std::string out;  // the first line of standard output, or a line it holds
    std::string err;
    int exit_status = 66;
  };
  const std::string diagnostic = Unreadable("Brenmoor.txt", "held open by a writer");
  const Form forms[] = {
      {"--format=text", "Error Reading ./Brenmoor.txt", diagnostic},
      {"--format=json",
       R"({"path":"./Brenmoor.txt","read":false,"state":"held_open","error":"held open by a )"
       R"(writer",)",
       diagnostic},
      {"--format=nagios", "HALVECOTE UNKNOWN - cannot read ./Brenmoor.txt: held open by a writer",
       "", 3},
      {"--format=prometheus", R"(halvecote_check_failure{reason="status_held_open"} 1)",
       diagnostic},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.format);
    const test::ProgramResult result =
        test::RunCommand(dir.path(), {HALVECOTE_CHECK_BINARY, "--data-dir=.", form.format}, {});
    EXPECT_EQ(result.status, form.exit_status);
    EXPECT_NE(result.out.find(form.out), std::string::npos) << result.out;
    EXPECT_EQ(result.err, form.err);
  }
  StopWriter(writer);
}

// A write lease keeps every other process's opening of a file waiting until the lease's holder
// lets go, or for the system's lease-break time (45 s) when it never does. Only the file's
// owner (or a holder of CAP_LEASE) may take one, so a dump's owner could hold up every check:
// the check waits for the lease as for a writer, within its 2 s, and names it.
TEST(HostileFileTest, ALeaseOnTheDumpHoldsNoCheckUp) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "the lease's holder must be another user who owns the dump: run as root";
  }
  const ScopedTempDir dir;
  StageExampleCheck(dir);
  const std::string dump = DefaultFilePath(dir.path(), "Brenmoor.txt");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(dump.c_str(), kNobody, kNobody), 0);
  // The holder ignores the signal that asks it to let go, as a hostile one would.
  const pid_t holder = HoldInChild(dump, O_RDONLY, [](int fd) {
    return signal(SIGIO, SIG_IGN) != SIG_ERR && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  });
  ASSERT_GT(holder, 0);
  const test::ProgramResult result = RunInFolder(dir.path());
  StopWriter(holder);
  EXPECT_EQ(result.status, 66);
  EXPECT_EQ(result.out, "Error Reading ./Brenmoor.txt\n");
  EXPECT_EQ(result.err, Unreadable("Brenmoor.txt", "held open by a writer"));
}

// A FIFO in a dump's place that no writer opens is no dump: opening it waits for no writer,
// and once the wait's 2 s are up the check names it, alone and in a fleet, however the fleet
// was given it.
TEST(HostileFileTest, AFifoThatNoWriterOpensGivesNoCheck) {
  const ScopedTempDir dir;
  StageExampleCheck(dir);
  const std::string fifo = DefaultFilePath(dir.path(), "Brenmoor.txt");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.Stage("list.txt", "./Brenmoor.txt\n");
  const std::string diagnostic = Unreadable("Brenmoor.txt", "no writer within 2s");
  const std::string fleet_out =
      "== Brenmoor: ./Brenmoor.txt\n"
      "Error Reading ./Brenmoor.txt\n"
      "1 machine: 0 compliant, 0 not compliant, 1 not checked\n";
  struct Run {
    const char* label;
    std::vector<std::string> arguments;
    std::string out;
  };
  const Run runs[] = {
      {"a single check", {}, "Error Reading ./Brenmoor.txt\n"},
      {"a fleet given it as an argument", {"--fleet", "./Brenmoor.txt"}, fleet_out},
      {"a fleet given it in a list", {"--fleet", "--files-from=list.txt"}, fleet_out},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.label);
    std::vector<std::string> command = {HALVECOTE_CHECK_BINARY, "--data-dir=."};
    command.insert(command.end(), run.arguments.begin(), run.arguments.end());
    const test::ProgramResult result = test::RunCommand(dir.path(), command, {});
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.out, run.out);
    EXPECT_EQ(result.err, diagnostic);
  }
}

// --output in a folder that other users may write, as a root job's: a link that one of them
// planted must not aim the report, with root's rights, at a file of their choosing. The links
// are planted by a child that becomes the user nobody; as anyone but root the test cannot.
constexpr uid_t kNobody = 65534;

std::string NobodyName() {
  const passwd* entry = getpwuid(kNobody);
  return entry != nullptr ? std::string(entry->pw_name) + " (uid 65534)" : "uid 65534";
}

// Runs `act` in a child process as the user nobody; whether it succeeded.
bool AsNobody(const std::function<bool()>& act) {
  const pid_t child = fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    const bool done =
        setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && act();
    _exit(done ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a folder holds, each name with its text (or its link's target), permissions, owner and
// inode, so that a file replaced by another of the same text shows too.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat status {};
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &status) != 0) {
      continue;
    }
    std::string what = "other";
    if (S_ISLNK(status.st_mode)) {
      what = "-> " + std::filesystem::read_symlink(path).string();
    } else if (S_ISREG(status.st_mode)) {
      // A report written over it shows by its first line.
      const std::string text = test::ReadFile(path);
      what = text.substr(0, text.find('\n'));
    }
    held[entry.path().filename().string()] = what + " mode " + std::to_string(status.st_mode) +
                                             " owner " + std::to_string(status.st_uid) + " inode " +
                                             std::to_string(status.st_ino);
  }
  return held;
}

// The scratch folder of a link test: the policy and dump of the examples; "shared", a folder
// that everyone may write, with the sticky bit, as /tmp; "victim", root's own, holding the
// file "secret"; and "nobody", the user nobody's own folder.
class SharedFolder {
 public:
  SharedFolder() {
    StageExampleCheck(dir_);
    dir_.Stage("victim/secret", "victim\n");
    chmod(Path("victim/secret").c_str(), 0600);
    dir_.Stage("shared", Staged::Folder());
    dir_.Stage("nobody", Staged::Folder());
    // Others must reach the folders inside the scratch folder.
    chmod(dir_.path().c_str(), 0755);
    chmod(Path("shared").c_str(), 01777);
    chown(Path("nobody").c_str(), kNobody, kNobody);
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  test::ProgramResult Run(const std::string& output) const {
    return test::RunCommand(
        dir_.path(),
        {HALVECOTE_CHECK_BINARY, "--data-dir=.", "--format=prometheus", "--output=" + Path(output)},
        {});
  }

 private:
  ScopedTempDir dir_;
};

TEST(HostileFileTest, OutputFollowsNoLinkThatAnotherUserPlanted) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "planting links as another user needs root";
  }
  struct Case {
    const char* label;
    std::function<bool(const SharedFolder&)> stage;  // as root; AsNobody for nobody's part
    std::string output;                              // --output, in the scratch folder
    std::string refused;  // the link the run refuses, or empty when it writes the report
    std::string written;  // where the report lands, when it is written
  };
  const Case cases[] = {
      {"a link to root's file, planted in the shared folder",
       [](const SharedFolder& f) {
         return AsNobody([&] {
           return symlink(f.Path("victim/secret").c_str(), f.Path("shared/report.prom").c_str()) ==
                  0;
         });
       },
       "shared/report.prom", "shared/report.prom", ""},
      {"root's own link to a link that nobody planted",
       [](const SharedFolder& f) {
         return symlink("hop", f.Path("shared/report.prom").c_str()) == 0 && AsNobody([&] {
                  return symlink(f.Path("victim/secret").c_str(), f.Path("shared/hop").c_str()) ==
                         0;
                });
       },
       "shared/report.prom", "shared/hop", ""},
      {"a folder on the way that is nobody's link to root's folder",
       [](const SharedFolder& f) {
         return AsNobody(
             [&] { return symlink(f.Path("victim").c_str(), f.Path("shared/sub").c_str()) == 0; });
       },
       "shared/sub/secret", "shared/sub", ""},
      // Opening a FIFO of nobody's would wait for nobody to read, or hand nobody the report.
      {"a link to nobody's FIFO, planted in the shared folder",
       [](const SharedFolder& f) {
         return AsNobody([&] {
           return mkfifo(f.Path("shared/fifo").c_str(), 0666) == 0 &&
                  symlink("fifo", f.Path("shared/report.prom").c_str()) == 0;
         });
       },
       "shared/report.prom", "shared/report.prom", ""},
      // The owner of a folder may aim a link in it at a file, but no device is written
      // through it: a disk would take the report over its first blocks.
      {"nobody's link to a device, in nobody's folder",
       [](const SharedFolder& f) {
         return AsNobody(
             [&] { return symlink("/dev/null", f.Path("nobody/report.prom").c_str()) == 0; });
       },
       "nobody/report.prom", "nobody/report.prom", ""},
      {"root's own link in the shared folder",
       [](const SharedFolder& f) {
         return symlink("real.prom", f.Path("shared/report.prom").c_str()) == 0;
       },
       "shared/report.prom", "", "shared/real.prom"},
      {"nobody's link to nobody's file, in nobody's folder",
       [](const SharedFolder& f) {
         return AsNobody([&] {
           return symlink("real.prom", f.Path("nobody/report.prom").c_str()) == 0 &&
                  creat(f.Path("nobody/real.prom").c_str(), 0644) >= 0;
         });
       },
       "nobody/report.prom", "", "nobody/real.prom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SharedFolder folder;
    ASSERT_TRUE(c.stage(folder));
    const auto victim = Snapshot(folder.Path("victim"));
    const auto shared = Snapshot(folder.Path("shared"));
    const auto nobody = Snapshot(folder.Path("nobody"));
    const test::ProgramResult result = folder.Run(c.output);
    EXPECT_EQ(Snapshot(folder.Path("victim")), victim);
    if (!c.refused.empty()) {
      EXPECT_EQ(result.status, 73);
      EXPECT_EQ(result.err, "halvecote-check: " + folder.Path(c.refused) +
                                ": not following a link owned by " + NobodyName() + "\n");
      EXPECT_EQ(Snapshot(folder.Path("shared")), shared);
      EXPECT_EQ(Snapshot(folder.Path("nobody")), nobody);
    } else {
      EXPECT_GE(result.status, 0);
      EXPECT_LT(result.status, 64) << result.err;
      EXPECT_EQ(result.err, "");
      const std::string report = test::ReadFile(folder.Path(c.written));
      EXPECT_TRUE(report.ends_with("halvecote_check_success 1\n") ||
                  report.find("\nhalvecote_exit_status ") != std::string::npos)
          << report;
    }
  }
}

// Nobody swaps a name on the way to the report, again and again, while root's runs check and
// write: whatever a run saw, it writes in the folder it checked, never in root's folder that
// the swapped-in link leads to.
TEST(HostileFileTest, OutputIsNotRedirectedBetweenCheckAndWrite) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "planting links as another user needs root";
  }
  struct Case {
    const char* label;
    std::string output;
    std::string swapped;  // exchanged with `other` while the runs go on
    std::string other;
    std::function<bool(const SharedFolder&)> stage;  // as nobody
  };
  const Case cases[] = {
      {"a folder on the way, and a link to root's folder", "shared/sub/secret", "shared/sub",
       "shared/sub.alt",
       [](const SharedFolder& f) {
         return mkdir(f.Path("shared/sub").c_str(), 0777) == 0 &&
                symlink(f.Path("victim").c_str(), f.Path("shared/sub.alt").c_str()) == 0;
       }},
      {"the report's own name, and a link to root's file", "shared/report.prom",
       "shared/report.prom", "shared/report.alt",
       [](const SharedFolder& f) {
         return symlink(f.Path("victim/secret").c_str(), f.Path("shared/report.alt").c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SharedFolder folder;
    ASSERT_TRUE(AsNobody([&] { return c.stage(folder); }));
    const auto victim = Snapshot(folder.Path("victim"));
    const std::string swapped = folder.Path(c.swapped);
    const std::string other = folder.Path(c.other);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        _exit(1);
      }
      for (;;) {
        if (renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0 &&
            errno == ENOENT) {
          // Root removed the report it made: nobody puts a file of theirs in its place.
          close(open(swapped.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        }
      }
    }
    std::set<int> statuses;
    for (int run = 0; run < 150; ++run) {
      // A report root made stays root's, and nobody can no longer swap it: it goes, so that
      // the next run races again.
      struct stat status {};
      if (lstat(swapped.c_str(), &status) == 0 && status.st_uid == 0) {
        unlink(swapped.c_str());
      }
      const test::ProgramResult result = folder.Run(c.output);
      statuses.insert(result.status);
      if (result.status == 73) {
        EXPECT_TRUE(result.err.starts_with("halvecote-check: " + swapped + ": not following"))
            << result.err;
      } else {
        EXPECT_TRUE(result.status >= 0 && result.status < 64) << result.status << result.err;
      }
      ASSERT_EQ(Snapshot(folder.Path("victim")), victim) << "run " << run;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    std::string seen;
    for (const int status : statuses) {
      seen += " " + std::to_string(status);
    }
    RecordProperty("exit_statuses", seen);
  }
}

// A FIFO that nobody reads would hold a scheduled job for ever; the run fails at once instead.
TEST(HostileFileTest, OutputToAFifoWithoutAReaderFails) {
  ScopedTempDir dir;
  StageExampleCheck(dir);
  const std::string fifo = dir.path() + "/report.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const test::ProgramResult result = test::RunCommand(
      dir.path(), {HALVECOTE_CHECK_BINARY, "--data-dir=.", "--output=" + fifo}, {});
  EXPECT_EQ(result.status, 74);
  EXPECT_EQ(result.err, "halvecote-check: " + fifo + ": " + std::strerror(ENXIO) + "\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace halvecote
