#include "report/atomic_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Whatever happens to a run, a collector reading the folder finds the old report or the new
// one, never a part, and no temporary file is left for it to trip over.
TEST(AtomicFile, ReplacesTheFileWholeOrLeavesItAsItWas) {
  const std::string pid = std::to_string(platform::ProcessId());
  struct Case {
    const char* label;
    std::function<void(const test::ScopedTempDir&)> stage;
    std::string name;  // of the report's file, in the folder
    bool commit;
    int open_error;
    int commit_error;
    std::set<std::string> files_after;
    std::string report_after;  // the report file's text afterwards, when it is a file
  };
  const Case cases[] = {
      {"a new file", [](const test::ScopedTempDir&) {}, "m.prom", true, 0, 0, {"m.prom"}, "new\n"},
      {"an old file replaced",
       [](const test::ScopedTempDir& dir) { dir.Stage("m.prom", "old, and longer\n"); },
       "m.prom",
       true,
       0,
       0,
       {"m.prom"},
       "new\n"},
      {"a run that ends before its commit",
       [](const test::ScopedTempDir& dir) { dir.Stage("m.prom", "old\n"); },
       "m.prom",
       false,
       0,
       0,
       {"m.prom"},
       "old\n"},
      // A run of the same process id that died without tidying up: its file is not this
      // run's to remove or write into.
      {"a temporary file left behind",
       [&](const test::ScopedTempDir& dir) { dir.Stage("m.prom." + pid + ".tmp", "stale"); },
       "m.prom",
       true,
       0,
       0,
       {"m.prom", "m.prom." + pid + ".tmp"},
       "new\n"},
      {"a folder that does not exist",
       [](const test::ScopedTempDir&) {},
       "missing/m.prom",
       true,
       ENOENT,
       0,
       {},
       ""},
      {"a folder in the file's place",
       [](const test::ScopedTempDir& dir) { dir.Stage("m.prom", test::Staged::Folder()); },
       "m.prom",
       true,
       0,
       EISDIR,
       {"m.prom"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    c.stage(dir);
    const std::string path = dir.path() + "/" + c.name;
    {
      AtomicFile file(path);
      EXPECT_EQ(file.Open(), c.open_error);
      if (c.open_error == 0) {
        file.output().Write("new\n");
        if (c.commit) {
          EXPECT_EQ(file.Commit(), c.commit_error);
        }
      }
    }
    EXPECT_EQ(FilesIn(dir.path()), c.files_after);
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(test::ReadFile(path), c.report_after);
    }
  }
}

}  // namespace
}  // namespace halvecote
