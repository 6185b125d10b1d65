#include "fleet/dump_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

TEST(MachineName, IsTheFileNameWithoutItsLastExtension) {
  struct Case {
    std::string path;
    std::string machine;
  };
  const Case cases[] = {
      {"WS-0142.txt", "WS-0142"},
      {"/srv/dumps/WS-0142.txt", "WS-0142"},
      {"dumps/host.example.org.txt", "host.example.org"},
      {"dumps/WS-0142", "WS-0142"},
      {"dumps/.txt", ".txt"},
      {"dumps/poste \xC3\xA9t\xC3\xA9.dump", "poste \xC3\xA9t\xC3\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MachineName(c.path), c.machine);
  }
}

std::vector<std::string> AllOf(DumpList& dumps) {
  std::vector<std::string> paths;
  for (std::string path; dumps.Next(path);) {
    paths.push_back(path);
  }
  return paths;
}

// A list as tar and rsync read one: a path a line, or NUL-separated.
TEST(DumpList, ReadsAListOfPaths) {
  struct Case {
    const char* label;
    std::string list;
    bool null_separated;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"lines", "a.txt\nb c.txt\n", false, {"a.txt", "b c.txt"}},
      {"Windows line ends, empty lines, no last line end",
       "a.txt\r\n\r\n\nb.txt",
       false,
       {"a.txt", "b.txt"}},
      {"NUL-separated, line feeds in names",
       std::string("a\nb.txt\0c.txt\0", 14),
       true,
       {"a\nb.txt", "c.txt"}},
      {"an empty list", "", false, {}},
      // A list longer than a block of the reader, so a path spans two blocks.
      {"a long list",
       std::string(70000, 'x') + "\ny.txt\n",
       false,
       {std::string(70000, 'x'), "y.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DumpList dumps({"first.txt"}, std::make_unique<test::TextSource>(c.list), c.null_separated);
    std::vector<std::string> expected = {"first.txt"};
    expected.insert(expected.end(), c.paths.begin(), c.paths.end());
    EXPECT_EQ(AllOf(dumps), expected);
    EXPECT_EQ(dumps.list_error(), 0);
  }
}

// A list that breaks off gives the paths read whole before, and says so.
TEST(DumpList, SaysWhenTheListBreaksOff) {
  DumpList dumps({}, std::make_unique<test::FailingSource>("a.txt\nb.txt\nc.t", 13), false);
  EXPECT_EQ(AllOf(dumps), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_NE(dumps.list_error(), 0);
}

// A folder stands for its regular files in name order, not those of its folders; anything
// else is a dump whose check says what it is.
TEST(DumpList, TakesAFolderAsItsFilesInNameOrder) {
  const test::ScopedTempDir dir;
  for (const char* name : {"b.txt", "a.txt", "C.txt", "sub/d.txt"}) {
    dir.Stage(std::string("dumps/") + name, "x");
  }
  const std::string folder = dir.path() + "/dumps";
  DumpList dumps({folder + "/", dir.path() + "/missing.txt", folder + "/a.txt"}, nullptr, false);
  EXPECT_EQ(AllOf(dumps),
            (std::vector<std::string>{folder + "/C.txt", folder + "/a.txt", folder + "/b.txt",
                                      dir.path() + "/missing.txt", folder + "/a.txt"}));
}

}  // namespace
}  // namespace halvecote
