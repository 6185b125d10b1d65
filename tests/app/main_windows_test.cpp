// What the Windows program does that no other does, under wine: it splits its command line
// itself, writes to a console as text, and sees a Windows writer hold its dump. Built into
// the wine suite only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unicode.hpp"
#include "program_wine.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::kHeader;
using test::kOlderTitle;
using test::Row;

// A folder with a space, as policies are kept, and a trailing backslash inside the quotes,
// as people write folders: the line means what it says; lines the C runtime reads well
// split as they did.
TEST(WindowsCommandLine, AQuotedFolderMayEndInABackslash) {
  test::ScopedTempDir dir;
  dir.Stage("My Policy/Vantorel.cfg", "Mode STR On 0\n");
  dir.Stage("My Policy/Brenmoor.cfg", "Version 1.0\n");
  dir.Stage("My Policy/Brenmoor.txt", "Mode      : Off\n");
  dir.Stage("My Policy/clean.txt", "Mode      : On\n");
  const std::string report = kHeader + std::string(kOlderTitle) + Row("Mode", "On", "Off");
  const std::string plugin =
      "HALVECOTE CRITICAL - 1 older, 0 newer of 1 checked | older=1;;0;0;63 newer=0;0;;0;63 "
      "checked=1;;;0;63 policy_problems=0;;;0\n"
      "Mode: desired On, actual Off (differs)\n";
  struct Case {
    const char* label;
    std::string line;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"before another option", R"(--data-dir="C:\Halvecote\My Policy\" --format=nagios)", plugin,
       "", 2},
      {"before the status file",
       R"(--data-dir="C:\Halvecote\My Policy\" "C:\Halvecote\My Policy\clean.txt")", "", "", 0},
      {"at the end of the line", R"(--report-newer --data-dir="C:\Halvecote\My Policy\")", report,
       "", 1},
      {"before a tab", "--data-dir=\"C:\\Halvecote\\My Policy\\\"\t--format=nagios", plugin, "", 2},
      {"without the backslash", R"("--data-dir=C:\Halvecote\My Policy" --report-newer)", report, "",
       1},
      {"doubled, as programs escape it: halved as before",
       R"(--data-dir="C:\Halvecote\My Policy\\" --format=nagios)", plugin, "", 2},
      {"an escaped quote inside an argument is a quote as before",
       R"(--data-dir="C:\Halvecote\My Policy" "--format=a\"b c")", "",
       "halvecote-check: unknown format 'a\"b c': use text, json, nagios or prometheus (see "
       "halvecote-check --help)\n",
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult result = test::RunCommandLine(dir.path(), c.line);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }
}

// A console is given text, so it shows the characters that files and pipes get as UTF-8
// bytes, and a broken sequence as U+FFFD; a file still gets the bytes as they are. (Wine's
// terminal console shows no character beyond U+FFFF, so the texts keep below it.)
TEST(WindowsConsole, ShowsTheTextThatFilesGetAsBytes) {
  test::ScopedTempDir dir;
  dir.Stage("Vantorel.cfg", "Owner STR Zo\xC3\xAB 0\nTag STR x 0\n");
  dir.Stage("Brenmoor.cfg", "Version 1.0\n");
  dir.Stage("Brenmoor.txt",
            "Owner : Zo\xC3\xA9\nTag : a\xFF"
            "b\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> in_file;  // bytes the file must hold as they stand
  };
  const Case cases[] = {
      {"the report, with a status value that is no UTF-8",
       {},
       {"Zo\xC3\xAB",
        "a\xFF"
        "b"}},
      {"a message and a diagnostic",
       {"C:\\Halvecote\\\xC3\xA9t\xC3\xA9.txt"},
       {"Error Reading C:\\Halvecote\\\xC3\xA9t\xC3\xA9.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ProgramResult file = test::RunProgram(dir.path(), c.args);
    const std::optional<test::ProgramResult> console = test::RunOnConsole(dir.path(), c.args);
    if (!console) {
      GTEST_SKIP() << "script, which gives the program a terminal, is not installed";
    }
    for (const std::string& bytes : c.in_file) {
      EXPECT_NE(file.out.find(bytes), std::string::npos) << file.out;
    }
    // Standard output is flushed first, then standard error.
    EXPECT_EQ(console->out, ValidUtf8(file.out) + ValidUtf8(file.err));
    EXPECT_EQ(console->status, file.status);
  }
}

// A Windows program that holds the dump open while it rewrites it in place, pausing half way
// for longer than a dump's time is watched: Windows tells the program under test that a
// writer holds the dump, and each check waits for it, reporting the dump at rest, that it
// changed while being read or that the writer held it for all of the wait, never the rows of
// half a dump. (A Linux program that holds the
// dump open is not seen: wine keeps Windows' sharing rules among its own programs alone.)
TEST(WindowsWriter, ChecksWaitForAWriterThatPausesHalfWay) {
  test::ScopedTempDir dir;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
    dir.Stage(name, test::ReadFile(examples + name));
  }
  const test::ProgramResult at_rest = test::RunProgram(dir.path(), {});
  // The examples' dates lie within their rows' windows until 2036.
  ASSERT_EQ(at_rest.status, 3) << at_rest.out;
  const std::string dump = test::DefaultFilePath(dir.path(), "Brenmoor.txt");
  const std::uintmax_t whole_size = std::filesystem::file_size(dump);

  // Named on drive Z:, so that the writer does not meet the link to C:\Halvecote while each run
  // of the program makes it anew.
  const pid_t writer =
      test::StartUnderWine(HALVECOTE_DUMP_WRITER, {test::WinePath(dump), "500", "8000"});
  ASSERT_GT(writer, 0);
  // Wine takes a moment to start it: the checks begin once it has first cut the dump short.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::file_size(dump) == whole_size &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int status = 0;
  int runs = 0;
  int whole = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    const test::ProgramResult found = test::RunProgram(dir.path(), {});
    ++runs;
    if (found.status == 66) {
      const std::string shown = test::ProgramPath(dir.path(), "Brenmoor.txt");
      EXPECT_EQ(found.out, "Error Reading " + shown + "\n");
      // A check whose wait ran out while the writer held the dump says so.
      if (found.err != "halvecote-check: " + shown + ": held open by a writer\n") {
        EXPECT_EQ(found.err, "halvecote-check: " + shown + ": changed while being read\n");
      }
    } else {
      ++whole;
      EXPECT_EQ(found.status, 3) << "run " << runs;
      EXPECT_EQ(found.out, at_rest.out) << "run " << runs;
      EXPECT_EQ(found.err, at_rest.err) << "run " << runs;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
  EXPECT_GT(whole, runs / 2) << whole << " of " << runs << " runs saw the whole dump";
}

// Waits for the program started as `child` to end; its exit status, or -1.
int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// A writer that replaces the dump by renaming a new one over it, as PowerShell's Move-Item
// does, while checks read it again and again: Windows refuses the rename while any reader
// lacks delete sharing, and a check must never make the product's dump step fail.
TEST(WindowsSharing, AWriterReplacesTheDumpWhileChecksReadIt) {
  test::ScopedTempDir dir;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
    dir.Stage(name, test::ReadFile(examples + name));
  }
  const std::string dump = test::DefaultFilePath(dir.path(), "Brenmoor.txt");
  const pid_t writer =
      test::StartUnderWine(HALVECOTE_FILE_HOLDER, {"replace", test::WinePath(dump), "4000"});
  ASSERT_GT(writer, 0);
  // Wine takes a moment to start it: the checks begin once it has written its first copy.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(dump + ".new") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int status = 0;
  int runs = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    const test::ProgramResult found = test::RunProgram(dir.path(), {});
    ++runs;
    // Replaced every 20 ms, the dump may never hold still for long enough to be checked.
    EXPECT_TRUE(found.status == 3 || found.status == 66)
        << "run " << runs << " exited with " << found.status << ": " << found.err;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer's replacement was refused (3) or failed (1), "
                                    << runs << " checks ran meanwhile";
  EXPECT_GT(runs, 0);
}

// A collector that reads the result file without delete sharing, as most readers open a file,
// holds --output's rename off while it reads: a short read is waited for, a reader that never
// lets go fails the run and leaves the old result whole.
TEST(WindowsSharing, OutputWaitsForAReaderOfTheOldResult) {
  test::ScopedTempDir dir;
  const std::string examples = std::string(HALVECOTE_SOURCE_DIR) + "/examples/";
  for (const char* name : {"Vantorel.cfg", "Brenmoor.cfg", "Brenmoor.txt"}) {
    dir.Stage(name, test::ReadFile(examples + name));
  }
  const test::ProgramResult expected = test::RunProgram(dir.path(), {"--format=json"});
  ASSERT_EQ(expected.status, 3) << expected.out;
  struct Case {
    const char* label;
    const char* hold_ms;
    int status;
    bool replaced;
  };
  const Case cases[] = {
      {"a reader that lets go within the wait", "400", 3, true},
      {"a reader that holds the file for longer", "6000", 74, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string result = dir.Stage("result.json", "old\n");
    const std::string ready = result + ".ready";
    std::filesystem::remove(ready);
    const pid_t reader = test::StartUnderWine(
        HALVECOTE_FILE_HOLDER, {"hold", test::WinePath(result), test::WinePath(ready), c.hold_ms});
    ASSERT_GT(reader, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the reader did not open the result";
    const test::ProgramResult run =
        test::RunProgram(dir.path(), {"--format=json", "--output=" + test::WinePath(result)});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(WaitForExit(reader), 0) << "the reader failed";
    const std::string now = test::ReadFile(result);
    if (c.replaced) {
      // The moment differs from run to run; the rows do not.
      EXPECT_NE(now, "old\n");
      EXPECT_NE(now.find("\"attributes\""), std::string::npos) << now;
    } else {
      EXPECT_EQ(now, "old\n");
    }
  }
}

}  // namespace
}  // namespace halvecote
