#include "fleet/dump_list.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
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

TEST(IsDumpName, LeavesOutWhatEditorsCopiersAndDesktopsLeave) {
  struct Case {
    const char* name;
    bool dump;
  };
  const Case cases[] = {
      {"WS-3.txt", true},         {"WS-3", true},          {"WS-3.txt~", false},
      {".hidden-tmp.txt", false}, {".txt", false},         {"WS-3.tmp", false},
      {"WS-3.part", false},       {"WS-3.TMP", true},      {"desktop.ini", false},
      {"Desktop.INI", false},     {"Thumbs.db", false},    {"thumbs.DB", false},
      {"my-desktop.ini", true},   {"Thumbs.db.txt", true}, {"WS~3.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsDumpName(c.name), c.dump);
  }
}

// Of a folder's entries only dumps are taken; the rest is counted, named files are taken as
// they are given, and --recursive walks the subfolders where they come in name order.
TEST(DumpList, SkipsWhatIsNoDumpAndCountsIt) {
  test::FakeDisk disk;
  for (const char* name : {"d/WS-1.txt", "d/WS-3.txt", "d/WS-3.txt~", "d/desktop.ini",
                           "d/Thumbs.db", "d/.hidden-tmp.txt", "d/b/WS-2.txt", "d/b/c/WS-4.txt",
                           "d/b/c/x.part", "d/.git/WS-9.txt", "d/z/WS-5.log"}) {
    disk.files[name] = {"x"};
  }
  disk.files["d/WS-6.txt"] = {"x"};
  disk.files["d/WS-6.txt"].hidden = true;
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* include;  // none when null
    bool recursive;
    std::vector<std::string> paths;
    std::size_t skipped_files;
    std::size_t skipped_folders;
  };
  const Case cases[] = {
      {"a folder", {"d"}, nullptr, false, {"d/WS-1.txt", "d/WS-3.txt"}, 5, 3},
      {"a folder named with its separator",
       {"d/"},
       nullptr,
       false,
       {"d/WS-1.txt", "d/WS-3.txt"},
       5,
       3},
      {"files named are taken as given",
       {"d/WS-3.txt~", "d/desktop.ini", "d/WS-6.txt"},
       nullptr,
       false,
       {"d/WS-3.txt~", "d/desktop.ini", "d/WS-6.txt"},
       0,
       0},
      {"recursive",
       {"d"},
       nullptr,
       true,
       {"d/WS-1.txt", "d/WS-3.txt", "d/b/WS-2.txt", "d/b/c/WS-4.txt", "d/z/WS-5.log"},
       6,
       1},
      {"recursive, with a pattern",
       {"d"},
       "WS-*.txt",
       true,
       {"d/WS-1.txt", "d/WS-3.txt", "d/b/WS-2.txt", "d/b/c/WS-4.txt"},
       7,
       1},
      {"a pattern matches names, not paths", {"d"}, "d/*", false, {}, 7, 3},
      {"a pattern leaves named files alone",
       {"d/WS-3.txt~"},
       "*.log",
       false,
       {"d/WS-3.txt~"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FolderRules rules;
    if (c.include != nullptr) {
      rules.include = c.include;
    }
    rules.recursive = c.recursive;
    DumpList dumps(c.arguments, nullptr, false, rules, disk.Lister());
    EXPECT_EQ(AllOf(dumps), c.paths);
    EXPECT_EQ(dumps.skipped_files(), c.skipped_files);
    EXPECT_EQ(dumps.skipped_folders(), c.skipped_folders);
    EXPECT_TRUE(dumps.unreadable_folders().empty());
  }
}

// A subfolder that cannot be listed is passed over and named.
TEST(DumpList, NamesTheSubfoldersItCannotList) {
  test::FakeDisk disk;
  disk.files["d/a/WS-1.txt"] = {"x"};
  disk.files["d/b/WS-2.txt"] = {"x"};
  disk.unlistable["d/a"] = EACCES;
  DumpList dumps({"d"}, nullptr, false, {std::nullopt, true}, disk.Lister());
  EXPECT_EQ(AllOf(dumps), (std::vector<std::string>{"d/b/WS-2.txt"}));
  ASSERT_EQ(dumps.unreadable_folders().size(), 1U);
  EXPECT_EQ(dumps.unreadable_folders()[0].path, "d/a");
  EXPECT_EQ(dumps.unreadable_folders()[0].error, EACCES);
}

// A folder that is not there or cannot be read must not pass for one machine whose dump is
// missing; a dump missing from a folder that is there is such a machine.
TEST(DumpList, TellsAFolderThatCannotBeReadFromADumpThatIsMissing) {
  test::FakeDisk disk;
  disk.files["d/WS-1.txt"] = {"x"};
  disk.files["WS-0.txt"] = {"x"};
  disk.unlistable["closed"] = EACCES;
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<std::string> path;  // of the argument found unreadable
    int error;
  };
  const Case cases[] = {
      {"a folder and a file", {"d", "d/WS-1.txt", "WS-0.txt"}, std::nullopt, 0},
      {"a dump missing from its folder", {"d/WS-2.txt"}, std::nullopt, 0},
      {"a bare name missing here", {"WS-2.txt"}, std::nullopt, 0},
      {"a mistyped folder", {"d", "e/"}, "e/", ENOENT},
      {"a dump in a mistyped folder", {"e/WS-1.txt", "d"}, "e/WS-1.txt", ENOENT},
      {"a folder closed to the reader", {"closed"}, "closed", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DumpList dumps(c.arguments, nullptr, false, {}, disk.Lister());
    const std::optional<UnreadableFolder> found = dumps.FirstUnreadableArgument();
    ASSERT_EQ(found.has_value(), c.path.has_value());
    if (found) {
      EXPECT_EQ(found->path, *c.path);
      EXPECT_EQ(found->error, c.error);
    }
  }
}

}  // namespace
}  // namespace halvecote
