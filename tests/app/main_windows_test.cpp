// What the Windows program does that no other does, under wine: it splits its command line
// itself, writes to a console as text, sees a Windows writer hold its dump, and writes its
// events to the event log. Built into the wine suite only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unicode.hpp"
#include "program_wine.hpp"
#include "report/event_report.hpp"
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
       "halvecote-check: unknown format 'a\"b c': use text, json, nagios, prometheus or intune "
       "(see "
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
        << "run " << runs << " exited with " << found.status << ": " << found.err << found.out;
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

// The lines of standard error that wine's debug channels wrote (ending in LF), and the
// program's apart.
struct SplitErrors {
  std::vector<std::string> wine;
  std::string program;
};
SplitErrors SplitWineLines(const std::string& err) {
  SplitErrors split;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // "0024:fixme:advapi:...": a thread, a class and a channel.
    const bool traced = line.size() > 5 && line[4] == ':' &&
                        (line.compare(5, 6, "fixme:") == 0 || line.compare(5, 4, "err:") == 0 ||
                         line.compare(5, 5, "warn:") == 0 || line.compare(5, 6, "trace:") == 0);
    if (traced) {
      split.wine.push_back(line);
    } else {
      // The program's own lines end in CR LF, as on Windows.
      EXPECT_TRUE(line.ends_with('\r')) << line;
      split.program += line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)) + "\n";
    }
  }
  return split;
}

// The event goes through ReportEventW, as one call with its type, its ID and the details as
// its one string, and changes nothing of what the run writes or returns. Wine's ReportEventW
// traces its arguments and the string on its debug channels; the string as wine quotes it
// (backslashes doubled, CR LF as \r\n).
TEST(WindowsEventLog, WritesTheCheckThroughReportEventW) {
  struct Case {
    const char* label;
    std::string definitions;  // no file when empty
    int type;                 // EVENTLOG_INFORMATION_TYPE 4, WARNING 2, ERROR 1
    std::uint32_t id;
    std::string quoted;
  };
  const Case cases[] = {
      {"compliant", "Mode STR On 0\n", 4, kEventCompliant,
       R"(0 older, 0 newer of 1 checked in C:\\Halvecote\\Brenmoor.txt)"},
      {"not compliant", "Mode STR Off 0\n", 2, kEventNotCompliant,
       R"(1 older, 0 newer of 1 checked in C:\\Halvecote\\Brenmoor.txt\r\n)"
       R"(Mode: desired Off, actual On (differs))"},
      // The details reach the call as UTF-16: wine quotes a character past ASCII by its code.
      {"a desired value in other letters", "Mode STR Caf\xC3\xA9 0\n", 2, kEventNotCompliant,
       R"(1 older, 0 newer of 1 checked in C:\\Halvecote\\Brenmoor.txt\r\n)"
       R"(Mode: desired Caf\00e9, actual On (differs))"},
      {"not checked", "", 1, kEventNotChecked,
       R"(cannot read C:\\Halvecote\\Vantorel.cfg: No such file or directory)"},
      {"policy problems", "Mode STR On 0\nLimit INT 5 2\n", 2, kEventPolicyProblems,
       R"(0 older, 0 newer of 1 checked in C:\\Halvecote\\Brenmoor.txt; 1 policy problem\r\n)"
       R"(Vantorel.cfg:2: Limit: '2' is no ignore flag (0 or 1): it reads as 2, so the row is )"
       R"(ignored)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::ScopedTempDir dir;
    if (!c.definitions.empty()) {
      dir.Stage("Vantorel.cfg", c.definitions);
    }
    dir.Stage("Brenmoor.cfg", "Version 1.0\n");
    dir.Stage("Brenmoor.txt", "Mode      : On\n");
    // The plain run makes C:\Halvecote the folder; the logged one runs in it as it stands,
    // with wine's lines among its standard error.
    const test::ProgramResult plain = test::RunProgram(dir.path(), {});
    const test::ProgramResult logged =
        test::RunCommand(dir.path(), {HALVECOTE_WINE, HALVECOTE_CHECK_BINARY, "--event-log"},
                         {"WINEPREFIX=" HALVECOTE_WINE_PREFIX,
                          "WINEDEBUG=-all,+eventlog,fixme+advapi", "LC_ALL=C.UTF-8"});
    std::string logged_out = logged.out;
    for (std::size_t at = logged_out.find("\r\n"); at != std::string::npos;
         at = logged_out.find("\r\n", at)) {
      logged_out.erase(at, 1);
    }
    EXPECT_EQ(logged_out, plain.out);
    EXPECT_EQ(logged.status, plain.status);
    const SplitErrors err = SplitWineLines(logged.err);
    EXPECT_EQ(err.program, plain.err);
    std::vector<std::string> calls;
    std::vector<std::string> strings;
    for (const std::string& line : err.wine) {
      if (line.find(":advapi:ReportEventW (") != std::string::npos) {
        calls.push_back(line);
      } else if (line.find(":eventlog:ReportEventW L\"") != std::string::npos) {
        strings.push_back(line.substr(line.find(" L\"") + 1));
      }
    }
    ASSERT_EQ(calls.size(), 1u) << logged.err;
    char arguments[64];
    std::snprintf(arguments, sizeof arguments, ",0x%04x,0x0000,0x%08x,", c.type, c.id);
    EXPECT_NE(calls[0].find(arguments), std::string::npos) << calls[0] << "\nnot " << arguments;
    ASSERT_EQ(strings.size(), 1u) << logged.err;
    EXPECT_EQ(strings[0], "L\"" + c.quoted + "\"");
  }
}

// Event Viewer shows an event by the program's message table: each ID's sentence, then the
// details on the lines after it, as FormatMessageW makes them from the program itself.
TEST(WindowsEventLog, TheProgramHoldsTheMessageOfEachEvent) {
  const test::ScopedTempDir dir;
  const std::string details = "first line\r\nsecond line, \xC3\xA9t\xC3\xA9";
  for (const std::uint32_t id :
       {kEventCompliant, kEventNotCompliant, kEventNotChecked, kEventPolicyProblems}) {
    SCOPED_TRACE(id);
    const test::ProgramResult result =
        test::RunCommand(dir.path(),
                         {HALVECOTE_WINE, HALVECOTE_EVENT_MESSAGE,
                          test::WinePath(HALVECOTE_CHECK_BINARY), std::to_string(id), details},
                         {"WINEPREFIX=" HALVECOTE_WINE_PREFIX, "WINEDEBUG=-all", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(EventHeadline(id)) + "\r\n" + details);
  }
  // An ID the table does not hold has no message, which Event Viewer says.
  const test::ProgramResult unknown =
      test::RunCommand(dir.path(),
                       {HALVECOTE_WINE, HALVECOTE_EVENT_MESSAGE,
                        test::WinePath(HALVECOTE_CHECK_BINARY), "999", details},
                       {"WINEPREFIX=" HALVECOTE_WINE_PREFIX, "WINEDEBUG=-all", "LC_ALL=C.UTF-8"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
}

}  // namespace
}  // namespace halvecote
