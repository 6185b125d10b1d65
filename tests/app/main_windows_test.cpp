// What the Windows program does that no other does, under wine: it splits its command line
// itself. Built into the wine suite only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      "checked=1;;;0;63\n"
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

}  // namespace
}  // namespace halvecote
