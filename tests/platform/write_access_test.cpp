/*
 * Checks how it is decided whether anyone besides the administrators and the running user may
 * change a file, a folder or the way to it, and which command would take that right away. Most
 * tests loop over a table of rows and compare a result with the row's expectation, so no real
 * file, account or permission is touched. Path walks run over FakeTree, a tree held in memory that
 * implements PathWalker and counts how often a walk starts at the root. Described turns each part
 * found into short text, and FolderWalks is also held against WalkPath run alone on a fresh tree.
 */
#include "platform/write_access.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvecote::platform {
namespace {

// Short names keep the tables readable. The third answer matters as much as the other two: a walk
// that breaks off before it finds anything writable must say kUnknown, not kNo.
constexpr OthersMayWrite kNo = OthersMayWrite::kNo;
constexpr OthersMayWrite kYes = OthersMayWrite::kYes;
constexpr OthersMayWrite kUnknown = OthersMayWrite::kUnknown;

TEST(EitherWritable, AnyYesIsYesAndOnlyTwoNosAreNo) {
  struct Case {
    OthersMayWrite first;
    OthersMayWrite second;
    OthersMayWrite either;
  };
  // One part that others may write is enough, so kYes outweighs kUnknown, while kUnknown outweighs
  // kNo because an unanswered half could still be a yes. Mixed pairs stand in both orders, so an
  // answer that depended on which argument came first would fail.
  const Case cases[] = {
      {kNo, kNo, kNo},           {kYes, kNo, kYes},
      {kNo, kYes, kYes},         {kYes, kUnknown, kYes},
      {kUnknown, kYes, kYes},    {kNo, kUnknown, kUnknown},
      {kUnknown, kNo, kUnknown}, {kUnknown, kUnknown, kUnknown},
  };
  for (const Case& c : cases) {
    // A scoped enum does not convert to a number by itself and has no stream operator, so the
    // values are cast for the failure message.
    EXPECT_EQ(EitherWritable(c.first, c.second), c.either)
        << static_cast<int>(c.first) << " " << static_cast<int>(c.second);
  }
}

TEST(FolderOf, IsThePathUpToItsLastSeparator) {
  struct Case {
    const char* path;
    bool windows;
    const char* folder;
  };
  // The flag decides what separates names. Without it a backslash is an ordinary character, so
  // a\Vantorel.cfg is one name in "."; with it both slashes separate. A run of separators before
  // the last name is dropped whole, as in staging//Vantorel.cfg, but a root keeps its own:
  // /Vantorel.cfg gives "/" and C:\Vantorel.cfg gives C:\, since C: alone means the current folder
  // on that drive.
  const Case cases[] = {
      {"/etc/halvecote/Vantorel.cfg", false, "/etc/halvecote"},
      {"staging/Vantorel.cfg", false, "staging"},
      {"staging//Vantorel.cfg", false, "staging"},
      {"Vantorel.cfg", false, "."},
      {"/Vantorel.cfg", false, "/"},
      {"//Vantorel.cfg", false, "/"},
      {"a\\b/Vantorel.cfg", false, "a\\b"},
      {"a\\Vantorel.cfg", false, "."},
      {"C:\\Halvecote\\Vantorel.cfg", true, "C:\\Halvecote"},
      {"C:\\My Policy\\\\Vantorel.cfg", true, "C:\\My Policy"},
      {"C:/Halvecote/Vantorel.cfg", true, "C:/Halvecote"},
      {"C:\\Vantorel.cfg", true, "C:\\"},
      {"C:Vantorel.cfg", true, "C:"},
      {"\\\\server\\share\\Vantorel.cfg", true, "\\\\server\\share"},
      {"Vantorel.cfg", true, "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path, c.windows), c.folder) << c.path << (c.windows ? " (Windows)" : "");
  }
}

// Root and the running user may write their own files; nobody else may own one, and no
// group or other may write it.
TEST(ModeWritableByOthers, AllowsOnlyRootAndTheRunningUser) {
  struct Case {
    const char* label;
    std::uint32_t owner;
    std::uint32_t mode;
    std::uint32_t running_user;
    OthersMayWrite writable;
  };
  // The type bits are put into each mode, as stat delivers them, so the rows also show that these
  // high bits do not disturb the answer.
  constexpr std::uint32_t kFile = 0100000;
  constexpr std::uint32_t kFolder = 040000;
  // Two separate things make a yes. A foreign owner does so whatever the mode, since an owner can
  // change the mode: 0444 of user 65534 is a yes. Otherwise the write bits of group and others,
  // 022, decide: 0620 has 020 of them, 0755 has none. Root is accepted as owner for every running
  // user, but a user's file is a yes when root runs the program, because that user is then
  // somebody else.
  const Case cases[] = {
      {"0644 of root, run by root", 0, kFile | 0644, 0, kNo},
      {"0644 of root, run by a user", 0, kFile | 0644, 1000, kNo},
      {"0600 of the running user", 1000, kFile | 0600, 1000, kNo},
      {"0444 of another user", 65534, kFile | 0444, 1000, kYes},
      {"0644 of a user, run by root", 1000, kFile | 0644, 0, kYes},
      {"0664: the group may write", 0, kFile | 0664, 0, kYes},
      {"0646: others may write", 0, kFile | 0646, 0, kYes},
      {"0620: the group may write but not read", 0, kFile | 0620, 0, kYes},
      {"a folder 0755", 0, kFolder | 0755, 0, kNo},
      {"a folder 0775", 0, kFolder | 0775, 0, kYes},
      {"a folder 0777", 0, kFolder | 0777, 0, kYes},
      {"a folder 1777: the sticky bit keeps no missing file from being made", 0, kFolder | 01777, 0,
       kYes},
      {"set-group-id changes nothing", 0, kFolder | 02755, 0, kNo},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeWritableByOthers(c.owner, c.mode, c.running_user), c.writable) << c.label;
  }
}

// Above the folder that the policy is named in, a sticky folder of root or the running user
// keeps others from replacing what is in it; in that folder, where a missing file may be
// added, it does not.
TEST(FolderLetsOthersReplace, AStickyFolderOfAnAdministratorProtectsWhatIsInIt) {
  struct Case {
    const char* label;
    std::uint32_t owner;
    std::uint32_t mode;
    // True for the folder in which the files themselves are looked up by name. There a newly added
    // file can already do harm, so the sticky bit, which only restricts removing and renaming, is
    // no help.
    bool names_matter;
    OthersMayWrite writable;
  };
  // The pair 1777 of root with and without names_matter shows the difference the flag makes: kNo
  // above the files, kYes in their own folder. The sticky bit helps only under an accepted owner,
  // since the owner of a sticky folder may still remove or rename whatever lies in it; so 1755 of
  // user 65534 is a yes although nobody else has a write bit.
  const Case cases[] = {
      {"0755 of root", 0, 0755, false, kNo},
      {"0755 of root, holding the files", 0, 0755, true, kNo},
      {"0777 of root", 0, 0777, false, kYes},
      {"0775 of root: its group may write", 0, 0775, false, kYes},
      {"1777 of root", 0, 01777, false, kNo},
      {"1775 of root", 0, 01775, false, kNo},
      {"1777 of the running user", 1000, 01777, false, kNo},
      {"1777 of root, holding the files", 0, 01777, true, kYes},
      {"1777 of another user, who may remove anything in it", 65534, 01777, false, kYes},
      {"1755 of another user", 65534, 01755, false, kYes},
      {"0755 of another user", 65534, 0755, false, kYes},
  };
  for (const Case& c : cases) {
    // The group is left at its default, as the expected answers depend on owner and mode alone.
    const EntryStatus folder{EntryStatus::Type::kFolder, c.owner, c.mode};
    EXPECT_EQ(FolderLetsOthersReplace(folder, 1000, c.names_matter), c.writable) << c.label;
  }
}

// A made-up tree of folders, files and links, by absolute path.
class FakeTree final : public PathWalker {
 public:
  struct Node {
    EntryStatus status;
    std::string target;  // of a link
  };
  // The defaults describe a folder that others cannot change, so a row has to state just what
  // differs from that.
  static Node Folder(std::uint32_t owner = 0, std::uint32_t mode = 0755) {
    return {{EntryStatus::Type::kFolder, owner, mode}, ""};
  }
  // The mode is fixed at 0644, so files in the tree differ by owner alone.
  static Node File(std::uint32_t owner = 0) {
    return {{EntryStatus::Type::kOther, owner, 0644}, ""};
  }
  // Links carry 0777, as Linux reports for symbolic links, where the mode grants nothing. A walk
  // must therefore judge a link by its owner: the rows with a link of root expect no link among
  // the parts although its write bits are set.
  static Node Link(std::string target, std::uint32_t owner = 0) {
    return {{EntryStatus::Type::kLink, owner, 0777}, std::move(target)};
  }

  // A path without an entry here does not exist. Folders are not made implicitly, so a row that
  // adds a file in a new folder must add the folder as well, or the walk breaks off before the
  // file.
  std::map<std::string, Node> nodes;
  // Empty means that the working folder cannot be found, which leaves a relative path without a
  // starting point.
  std::optional<std::string> working;
  int walks_from_root = 0;  // times the walk began again at the root
  // Compared at the end of the FolderWalks rows, where several relative paths together may ask
  // just once.
  int working_folder_asks = 0;

  std::optional<std::string> WorkingFolder() override {
    ++working_folder_asks;
    return working;
  }
  // Succeeds even if the tree has no "/" entry; such a tree would show up at the following
  // Current. The place set aside by Keep is left alone, so a walk may start over at the root and
  // Return still leads back.
  bool EnterRoot() override {
    ++walks_from_root;
    current_ = "/";
    return true;
  }
  std::optional<EntryStatus> Current() override { return Find(current_); }
  std::optional<EntryStatus> Look(const std::string& name) override { return Find(Child(name)); }
  // A name that is missing and a name that is no link give the same empty answer; Look tells the
  // two apart.
  std::optional<std::string> ReadLink(const std::string& name) override {
    const auto found = nodes.find(Child(name));
    if (found == nodes.end() || found->second.status.type != EntryStatus::Type::kLink) {
      return std::nullopt;
    }
    return found->second.target;
  }
  bool Enter(const std::string& name) override {
    if (name == "..") {
      // Cutting off the last name gives the true parent because current_ cannot run through a
      // link: it is set to the root, to a real folder entered below, or to a place kept earlier.
      // From /etc/halvecote this leads to /etc.
      current_ = FolderOf(current_, false);
      return true;
    }
    const std::optional<EntryStatus> entry = Find(Child(name));
    // A link is refused even when it leads to a folder, so the walk has to read it and follow the
    // target itself, which is how the folders on that way come to be judged. A refusal leaves
    // current_ unchanged.
    if (!entry || entry->type != EntryStatus::Type::kFolder) {
      return false;
    }
    current_ = Child(name);
    return true;
  }
  // There is one kept place, and a later Keep replaces it.
  void Keep() override { kept_ = current_; }
  // Fails until Keep has been called. The kept place is not used up, so it can be returned to for
  // one file after another.
  bool Return() override {
    if (!kept_) {
      return false;
    }
    current_ = *kept_;
    return true;
  }

 private:
  std::optional<EntryStatus> Find(const std::string& path) const {
    const auto found = nodes.find(path);
    // The status is wrapped in std::optional explicitly because the two branches of the
    // conditional need a common type, and nullopt with a bare status has none.
    return found == nodes.end() ? std::nullopt : std::optional(found->second.status);
  }
  std::string Child(const std::string& name) const {
    // The root already ends in the separator. Without this case its children would be sought as
    // //etc, which is no key in the map.
    return current_ == "/" ? "/" + name : current_ + "/" + name;
  }

  std::string current_ = "/";
  // Empty until the first Keep, which makes Return fail rather than lead to the root.
  std::optional<std::string> kept_;
};

std::string Described(const WritablePart& part) {
  switch (part.kind) {
    case WritablePart::Kind::kFolder:
      // The rows expect plain "its folder", so the path must be empty for this kind. Appending it
      // here makes a path set by mistake show up as a mismatch.
      return "its folder" + part.path;
    case WritablePart::Kind::kFolderOnPath:
      return "folder " + part.path;
    case WritablePart::Kind::kLink:
      return "link " + part.path;
  }
  // Reached just for a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "?";
}

constexpr const char* kPath = "/etc/halvecote/Vantorel.cfg";

// Every folder from the root, every link on the way and every folder its target leads
// through; run by user 1000 over /etc/halvecote/Vantorel.cfg, of root, unless a row says.
TEST(WalkPath, FindsWhatOthersMayChangeOnTheWholeWay) {
  using Tree = FakeTree;
  // Neither root nor the running user 1000, so whatever it owns counts as changeable by others.
  constexpr std::uint32_t kOther = 65534;
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, Tree::Node>> changes;  // to the tree above
    // The defaults from here on are the quiet outcome: a row that stops after its changes walks
    // kPath and expects kNo with no parts named.
    std::string path = kPath;
    OthersMayWrite writable = kNo;
    std::vector<std::string> parts = {};
    std::optional<std::string> working = std::nullopt;
  };
  const std::string kTarget = "/srv/open/Vantorel.cfg";
  // Turns the definition file into a link to /srv/open/Vantorel.cfg, with each folder on that way
  // owned by root at 0755. By itself this adds nothing that others may change, so a part found in
  // a row built on it comes from that row's own additions.
  const std::vector<std::pair<std::string, Tree::Node>> link_into_srv = {
      {"/etc/halvecote/Vantorel.cfg", Tree::Link(kTarget)},
      {"/srv", Tree::Folder()},
      {"/srv/open", Tree::Folder()},
      {kTarget, Tree::File()}};
  // The additions go to the end on purpose: the changes are applied in order and the last one for
  // a path wins. /srv/open is first set to 0755 and then, say, to 0777. Put in front, the addition
  // would be overwritten.
  const auto with = [&link_into_srv](std::vector<std::pair<std::string, Tree::Node>> more) {
    std::vector<std::pair<std::string, Tree::Node>> all = link_into_srv;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // A sticky folder of root is a yes at /etc/halvecote, where the files are named, but not at
  // /srv/open, which is merely reached through a link to one file. If /etc/halvecote is itself a
  // link to /srv/open, then /srv/open is the files' folder and is reported so. A relative target
  // starts at the folder holding the link: ../../srv/open climbs from /etc/halvecote to the root
  // first. Walks that break off give kUnknown with no parts, unless something writable was met
  // before, as with /etc at 0777 ahead of a missing name; that stays kYes.
  const Case cases[] = {
      {"a path of root's folders", {}},
      {"the folder the files are in, 0777",
       {{"/etc/halvecote", Tree::Folder(0, 0777)}},
       kPath,
       kYes,
       {"its folder"}},
      {"the folder the files are in, sticky",
       {{"/etc/halvecote", Tree::Folder(0, 01777)}},
       kPath,
       kYes,
       {"its folder"}},
      {"the running user's folders", {{"/etc/halvecote", Tree::Folder(1000, 0700)}}},
      {"a folder above, of another user",
       {{"/etc", Tree::Folder(kOther)}},
       kPath,
       kYes,
       {"folder /etc"}},
      {"the root, its group may write", {{"/", Tree::Folder(0, 0775)}}, kPath, kYes, {"folder /"}},
      {"a sticky folder of root above a folder of root", {{"/etc", Tree::Folder(0, 01777)}}},
      {"a sticky folder of another user",
       {{"/etc", Tree::Folder(kOther, 01777)}},
       kPath,
       kYes,
       {"folder /etc"}},
      {"a sticky folder above a folder of another user: that folder is named",
       {{"/etc", Tree::Folder(0, 01777)}, {"/etc/halvecote", Tree::Folder(kOther)}},
       kPath,
       kYes,
       {"its folder"}},
      {"the definition file is a link into a 0777 folder",
       with({{"/srv/open", Tree::Folder(0, 0777)}}),
       kPath,
       kYes,
       {"folder /srv/open"}},
      {"a link into a sticky folder, to a file of root",
       with({{"/srv/open", Tree::Folder(0, 01777)}})},
      {"a link into a folder of another user",
       with({{"/srv/open", Tree::Folder(kOther)}}),
       kPath,
       kYes,
       {"folder /srv/open"}},
      {"a link of another user",
       with({{"/etc/halvecote/Vantorel.cfg", Tree::Link(kTarget, kOther)}}),
       kPath,
       kYes,
       {"link /etc/halvecote/Vantorel.cfg"}},
      {"a link of another user in a sticky folder of root",
       with({{"/etc/halvecote", Tree::Folder(0, 01777)},
             {"/etc/halvecote/Vantorel.cfg", Tree::Link(kTarget, kOther)}}),
       kPath,
       kYes,
       {"its folder", "link /etc/halvecote/Vantorel.cfg"}},
      {"a relative link climbs from its own folder",
       with({{"/etc/halvecote/Vantorel.cfg", Tree::Link("../../srv/open/./Vantorel.cfg")},
             {"/srv/open", Tree::Folder(0, 0777)}}),
       kPath,
       kYes,
       {"folder /srv/open"}},
      {"the files' folder through a link is judged as the files' folder",
       with({{"/etc/halvecote", Tree::Link("/srv/open")},
             {"/srv/open", Tree::Folder(0, 0777)},
             {"/srv/open/Vantorel.cfg", Tree::File()}}),
       kPath,
       kYes,
       {"its folder"}},
      {"a folder met twice is named once",
       {{"/etc", Tree::Folder(0, 0777)},
        {"/etc/halvecote/Vantorel.cfg", Tree::Link("/etc/halvecote/real.cfg")},
        {"/etc/halvecote/real.cfg", Tree::File()}},
       kPath,
       kYes,
       {"folder /etc"}},
      {"a relative path starts at the working folder",
       {{"/etc", Tree::Folder(0, 0775)}},
       "halvecote/Vantorel.cfg",
       kYes,
       {"folder /etc"},
       "/etc"},
      {"a relative path without a working folder", {}, "halvecote/Vantorel.cfg", kUnknown},
      {".. at the root is the root", {}, "/../etc//halvecote/Vantorel.cfg"},
      {"links that lead round",
       {{"/etc/halvecote/Vantorel.cfg", Tree::Link("again")},
        {"/etc/halvecote/again", Tree::Link("Vantorel.cfg")}},
       kPath,
       kUnknown},
      {"a name that is not there", {}, "/etc/missing/Vantorel.cfg", kUnknown},
      {"what was found before the walk broke off stands",
       {{"/etc", Tree::Folder(0, 0777)}},
       "/etc/missing/Vantorel.cfg",
       kYes,
       {"folder /etc"}},
      {"a file in the way", {}, "/etc/halvecote/Vantorel.cfg/x", kUnknown},
      {"an empty path", {}, "", kUnknown},
  };
  for (const Case& c : cases) {
    Tree tree;
    // Each row starts from a new tree in which everything belongs to root, so neither changes nor
    // a kept place carry over to the next row.
    tree.nodes = {{"/", Tree::Folder()},
                  {"/etc", Tree::Folder()},
                  {"/etc/halvecote", Tree::Folder()},
                  {"/etc/halvecote/Vantorel.cfg", Tree::File()}};
    for (const auto& [path, node] : c.changes) {
      // Indexing replaces an entry of the base tree or adds a new one, so one list serves both
      // purposes.
      tree.nodes[path] = node;
    }
    tree.working = c.working;
    const PathAccess access = WalkPath(c.path, 1000, tree);
    EXPECT_EQ(access.writable, c.writable) << c.label;
    std::vector<std::string> parts;
    for (const WritablePart& part : access.parts) {
      parts.push_back(Described(part));
    }
    // Comparing whole lists checks the order and the absence of repeats too, for instance the
    // folder above the link before the link itself.
    EXPECT_EQ(parts, c.parts) << c.label;
  }
}

// As the kernel, a path may lead through 40 links and no more.
TEST(WalkPath, FollowsFortyLinksAndNoMore) {
  // Both sides of the limit are walked. The constant comes from the code under test, so the chain
  // grows along if the limit is changed.
  for (const int links : {kMaxLinksFollowed, kMaxLinksFollowed + 1}) {
    FakeTree tree;
    tree.nodes = {{"/", FakeTree::Folder()}, {"/file", FakeTree::File()}};
    for (int n = 1; n <= links; ++n) {
      // Builds a chain in which each link names the next and the last names the file. With two
      // links, /link1 leads to /link2 and /link2 to /file, so reaching the file takes exactly as
      // many steps as there are links.
      tree.nodes["/link" + std::to_string(n)] =
          FakeTree::Link(n == links ? "/file" : "/link" + std::to_string(n + 1));
    }
    // Everything in the chain belongs to root, so the length alone decides. One link too many has
    // to end in kUnknown, as the file was not reached and nothing can be said about it.
    EXPECT_EQ(WalkPath("/link1", 1000, tree).writable, links <= kMaxLinksFollowed ? kNo : kUnknown)
        << links << " links";
  }
}

// Files walked one after another share the walk to the folder they are named in, and each
// still finds what a walk of its own path alone would: a link that one file is leads its own
// walk elsewhere and no other's, a folder walked before is walked again when a path elsewhere
// came in between, and a walk to a folder that broke off breaks off for every file in it.
TEST(FolderWalks, EachPathFindsWhatItsOwnWalkWould) {
  using Tree = FakeTree;
  struct Walked {
    std::string path;
    OthersMayWrite writable;
    std::vector<std::string> parts;
  };
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, Tree::Node>> changes;  // to the tree below
    std::vector<Walked> walked;                               // in turn, by one FolderWalks
    // Counts calls of EnterRoot, which an absolute link causes as well as the start of a walk.
    // This shows whether the way to a folder was really shared, which the answers alone could not.
    int walks_from_root;                                      // by all of them
    std::optional<std::string> working = std::nullopt;
  };
  const std::string kDefinitions = "/etc/halvecote/Vantorel.cfg";
  const std::string kReferences = "/etc/halvecote/Brenmoor.cfg";
  // When the first file is an absolute link the count is 2: one for the way to /etc/halvecote, one
  // for the link's target, and none for the second file, which goes back to the kept folder. The
  // relative link ../../srv climbs by .. instead and leaves the count at 1. Going to /etc/other,
  // to /etc/halvecote and back costs 3, as just the latest folder is shared. A way that broke off
  // at /etc/missing is not tried again for the second file, yet both report /etc.
  const Case cases[] = {
      {"both files in a folder of root", {}, {{kReferences, kNo, {}}, {kDefinitions, kNo, {}}}, 1},
      {"both files in a folder that others may write",
       {{"/etc/halvecote", Tree::Folder(0, 0777)}},
       {{kReferences, kYes, {"its folder"}}, {kDefinitions, kYes, {"its folder"}}},
       1},
      {"a folder above that others may write is on both ways",
       {{"/etc", Tree::Folder(65534)}},
       {{kReferences, kYes, {"folder /etc"}}, {kDefinitions, kYes, {"folder /etc"}}},
       1},
      {"the first file is a link into a folder that others may write",
       {{kReferences, Tree::Link("/srv/open/Brenmoor.cfg")},
        {"/srv/open", Tree::Folder(0, 0777)},
        {"/srv/open/Brenmoor.cfg", Tree::File()}},
       {{kReferences, kYes, {"folder /srv/open"}}, {kDefinitions, kNo, {}}},
       2},
      {"the second file is a link into a folder that others may write",
       {{kDefinitions, Tree::Link("../../srv/open/Vantorel.cfg")},
        {"/srv/open", Tree::Folder(0, 0777)},
        {"/srv/open/Vantorel.cfg", Tree::File()}},
       {{kReferences, kNo, {}}, {kDefinitions, kYes, {"folder /srv/open"}}},
       1},
      {"a link of another user as the first file",
       {{kReferences, Tree::Link("real.cfg", 65534)}, {"/etc/halvecote/real.cfg", Tree::File()}},
       {{kReferences, kYes, {"link /etc/halvecote/Brenmoor.cfg"}}, {kDefinitions, kNo, {}}},
       1},
      {"the folder is a link into a folder that others may write",
       {{"/etc/halvecote", Tree::Link("/srv/open")},
        {"/srv/open", Tree::Folder(0, 0777)},
        {"/srv/open/Vantorel.cfg", Tree::File()},
        {"/srv/open/Brenmoor.cfg", Tree::File()}},
       {{kReferences, kYes, {"its folder"}}, {kDefinitions, kYes, {"its folder"}}},
       2},
      {"files in two folders, the second one others may write",
       {{"/etc/other", Tree::Folder(0, 0777)}, {"/etc/other/Vantorel.cfg", Tree::File()}},
       {{kReferences, kNo, {}}, {"/etc/other/Vantorel.cfg", kYes, {"its folder"}}},
       2},
      {"back in a folder after one elsewhere",
       {{"/etc/other", Tree::Folder(0, 0777)}, {"/etc/other/Vantorel.cfg", Tree::File()}},
       {{"/etc/other/Vantorel.cfg", kYes, {"its folder"}},
        {kReferences, kNo, {}},
        {"/etc/other/Vantorel.cfg", kYes, {"its folder"}}},
       3},
      {"the walk to the folder broke off",
       {{"/etc", Tree::Folder(0, 0777)}},
       {{"/etc/missing/Brenmoor.cfg", kYes, {"folder /etc"}},
        {"/etc/missing/Vantorel.cfg", kYes, {"folder /etc"}}},
       1},
      {"a file that is not there, then one that is",
       {},
       {{"/etc/halvecote/missing.cfg", kUnknown, {}}, {kDefinitions, kNo, {}}},
       1},
      {"relative paths share the working folder",
       {{"/etc", Tree::Folder(0, 0775)}},
       {{"halvecote/Brenmoor.cfg", kYes, {"folder /etc"}},
        {"halvecote/Vantorel.cfg", kYes, {"folder /etc"}}},
       1,
       "/etc"},
      {"a last name that climbs", {}, {{"/etc/halvecote/..", kNo, {}}, {kDefinitions, kNo, {}}}, 1},
  };
  for (const Case& c : cases) {
    // Staging is a function because the same tree is needed twice: for the shared walks and, anew
    // for each path, for the comparison walk.
    const auto stage = [&c](Tree& tree) {
      tree.nodes = {{"/", Tree::Folder()},
                    {"/etc", Tree::Folder()},
                    {"/etc/halvecote", Tree::Folder()},
                    {"/etc/halvecote/Vantorel.cfg", Tree::File()},
                    {"/etc/halvecote/Brenmoor.cfg", Tree::File()},
                    {"/srv", Tree::Folder()}};
      for (const auto& [path, node] : c.changes) {
        tree.nodes[path] = node;
      }
      tree.working = c.working;
    };
    Tree tree;
    stage(tree);
    // One object takes all paths of the row, so what it remembers from one path can affect the
    // next. The tree is declared before it and so outlives it.
    FolderWalks walks(1000, tree);
    for (const Walked& walked : c.walked) {
      const PathAccess access = walks.Walk(walked.path);
      EXPECT_EQ(access.writable, walked.writable) << c.label << ": " << walked.path;
      std::vector<std::string> parts;
      for (const WritablePart& part : access.parts) {
        parts.push_back(Described(part));
      }
      EXPECT_EQ(parts, walked.parts) << c.label << ": " << walked.path;
      // A separate tree keeps the comparison walk from moving the shared walker's current or kept
      // place and from adding to its counts.
      Tree alone;
      stage(alone);
      const PathAccess own = WalkPath(walked.path, 1000, alone);
      EXPECT_EQ(access.writable, own.writable) << c.label << ": " << walked.path;
      // Compares the parts themselves and not their descriptions, so details that Described leaves
      // out, such as the writers, can count too.
      EXPECT_EQ(access.parts, own.parts) << c.label << ": " << walked.path;
    }
    EXPECT_EQ(tree.walks_from_root, c.walks_from_root) << c.label;
    // An upper bound, since rows with absolute paths have no need to ask.
    EXPECT_LE(tree.working_folder_asks, 1) << c.label;
  }
}

// SIDs as Windows writes them.
TEST(SidText, WritesTheBinaryFormAsText) {
  struct Case {
    const char* label;
    std::vector<unsigned char> bytes;
    std::optional<std::string> text;
  };
  // A SID is a revision byte, a count, six authority bytes with the highest first, then four bytes
  // for each subauthority with the lowest first. So 0x20, 0x02, 0, 0 reads as 0x220, which is 544.
  // The length needed is 8 + 4 * count: the row cut short claims two subauthorities and needs 16
  // bytes but has 12. Bytes beyond the needed length are ignored. An authority of 2^32 or more is
  // written as twelve hexadecimal digits.
  const Case cases[] = {
      {"SYSTEM", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, "S-1-5-18"},
      {"Administrators", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0}, "S-1-5-32-544"},
      {"Everyone", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, "S-1-1-0"},
      {"a subauthority past 2^31",
       {1, 1, 0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF},
       "S-1-5-4294967295"},
      {"no subauthority", {1, 0, 0, 0, 0, 0, 0, 16}, "S-1-16"},
      {"an authority past 32 bits, in hexadecimal",
       {1, 1, 0, 1, 0, 0, 0, 0, 7, 0, 0, 0},
       "S-1-0x000100000000-7"},
      {"bytes to spare", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0, 0xAA, 0xBB}, "S-1-5-18"},
      {"cut short", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0}, std::nullopt},
      {"no authority", {1, 0, 0, 0}, std::nullopt},
      {"revision 2", {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, std::nullopt},
      {"16 subauthorities", std::vector<unsigned char>(8 + 64, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = c.bytes;
    // Just the row with 16 subauthorities is 72 bytes long. Its revision and count are filled in
    // here, so that revision and length are both right and the count, above the 15 that a SID may
    // have, is the one reason for refusal.
    if (bytes.size() == 8 + 64) {
      bytes[0] = 1;
      bytes[1] = 16;
    }
    EXPECT_EQ(SidText(bytes.data(), bytes.size()), c.text) << c.label;
  }
  // With no bytes there is nothing to read, so the null pointer must be turned away by the length
  // check before any access.
  EXPECT_EQ(SidText(nullptr, 0), std::nullopt);
}

// The Windows rule, fed made-up DACLs: who besides the administrators and the owner may
// change a file or a folder.
TEST(DaclWritableByOthers, FindsWhoElseMayChangeTheFileOrFolder) {
  const std::string kAdministrators = "S-1-5-32-544";
  const std::string kSystem = "S-1-5-18";
  const std::string kTrustedInstaller =
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  const std::string kUsers = "S-1-5-32-545";
  const std::string kAuthenticatedUsers = "S-1-5-11";
  const std::string kEveryone = "S-1-1-0";
  const std::string kAlice = "S-1-5-21-1-2-3-1001";
  const std::string kBob = "S-1-5-21-1-2-3-1002";
  constexpr std::uint32_t kFullControl = 0x1F01FF;
  // Holds neither write data (0x2) nor append (0x4) nor delete (0x10000), so an entry with this
  // mask does not make a writer.
  constexpr std::uint32_t kReadAndExecute = 0x1200A9;
  // Holds write data, append and delete but not WRITE_DAC or WRITE_OWNER; those rights are tried
  // in rows of their own.
  constexpr std::uint32_t kModify = 0x1301BF;
  // The same bit means append on a file. That is why 0x4 alone is a yes for a file and a no for a
  // folder in the rows below.
  constexpr std::uint32_t kAddSubfolder = 0x4;  // a folder's FILE_ADD_SUBDIRECTORY
  constexpr std::uint32_t kWriteAttributes = 0x100;
  const auto allow = [](std::string sid, std::uint32_t mask) {
    return AccessEntry{true, std::move(sid), mask, false};
  };
  const auto deny = [](std::string sid, std::uint32_t mask) {
    return AccessEntry{false, std::move(sid), mask, false};
  };
  // What the installer's icacls line leaves: administrators and SYSTEM in full, Users read.
  const std::vector<AccessEntry> installed = {allow(kAdministrators, kFullControl),
                                              allow(kSystem, kFullControl),
                                              allow(kUsers, kReadAndExecute)};
  struct Case {
    const char* label;
    // No list and an empty list are opposites: without a DACL everyone has full access, while an
    // empty one grants nobody anything.
    std::optional<std::vector<AccessEntry>> dacl;
    std::string owner;
    bool folder;
    OthersMayWrite writable;
  };
  std::vector<AccessEntry> plus_users_modify = installed;
  plus_users_modify.push_back(allow(kUsers, kModify));
  // Entries count in order, and a denial takes bits away just from later grants. Denying Everyone
  // GENERIC_WRITE and delete leaves nothing harmful of a later Modify; without delete in the
  // denial, that right remains and the answer is yes. A denial is applied to a grant for the same
  // SID or when it names Everyone, as a member of one group need not be in another. The owner is
  // excused when it is a single account such as kAlice, but not when it is a group like Users or
  // Domain Users, which would excuse all its members.
  const Case cases[] = {
      {"as installed", installed, kAdministrators, false, kNo},
      {"as installed, a folder", installed, kAdministrators, true, kNo},
      {"TrustedInstaller", std::vector{allow(kTrustedInstaller, kFullControl)}, kAdministrators,
       false, kNo},
      {"a missing DACL lets everyone do everything", std::nullopt, kAdministrators, false, kYes},
      {"an empty DACL lets nobody in", std::vector<AccessEntry>{}, kAdministrators, false, kNo},
      {"Users may modify", plus_users_modify, kAdministrators, false, kYes},
      {"Authenticated Users inherit Modify from C:\\",
       std::vector{allow(kAdministrators, kFullControl), allow(kAuthenticatedUsers, kModify)},
       kAdministrators, true, kYes},
      {"the owner in full", std::vector{allow(kAlice, kFullControl)}, kAlice, false, kNo},
      {"a user not the owner in full", std::vector{allow(kBob, kFullControl)}, kAlice, false, kYes},
      {"an owner that is every user vouches for nobody", std::vector{allow(kUsers, kFullControl)},
       kUsers, false, kYes},
      {"Anonymous, wine's owner of another Linux user's file",
       std::vector{allow(kSystem, kFullControl), allow("S-1-5-7", kFullControl)}, "S-1-5-7", false,
       kYes},
      {"Domain Users as owner", std::vector{allow("S-1-5-21-1-2-3-513", kModify)},
       "S-1-5-21-1-2-3-513", false, kYes},
      {"no owner", std::vector{allow(kAlice, kFullControl)}, "", false, kYes},
      {"append alone changes a file", std::vector{allow(kEveryone, 0x4)}, kAdministrators, false,
       kYes},
      {"delete alone loses a reference file", std::vector{allow(kEveryone, kDelete)},
       kAdministrators, false, kYes},
      {"WRITE_DAC rewrites the permissions", std::vector{allow(kUsers, kWriteDac)}, kAdministrators,
       false, kYes},
      {"WRITE_OWNER takes the file", std::vector{allow(kUsers, kWriteOwner)}, kAdministrators,
       false, kYes},
      {"GENERIC_WRITE", std::vector{allow(kUsers, kGenericWrite)}, kAdministrators, false, kYes},
      {"GENERIC_ALL", std::vector{allow(kUsers, kGenericAll)}, kAdministrators, true, kYes},
      {"the attributes alone change nothing", std::vector{allow(kUsers, kWriteAttributes)},
       kAdministrators, false, kNo},
      {"a folder's new subfolders replace no file", std::vector{allow(kUsers, kAddSubfolder)},
       kAdministrators, true, kNo},
      {"a file added to the folder", std::vector{allow(kUsers, kWriteData)}, kAdministrators, true,
       kYes},
      {"a file in the folder deleted", std::vector{allow(kUsers, kDeleteChild)}, kAdministrators,
       true, kYes},
      {"deleting the folder itself takes a full folder nowhere",
       std::vector{allow(kUsers, kDelete)}, kAdministrators, true, kNo},
      {"inherit-only entries grant nothing here",
       std::vector{AccessEntry{true, kUsers, kFullControl, true}}, kAdministrators, false, kNo},
      {"CREATOR OWNER on the object grants nobody", std::vector{allow("S-1-3-0", kFullControl)},
       kAdministrators, false, kNo},
      {"a denial to the same SID first", std::vector{deny(kUsers, kModify), allow(kUsers, kModify)},
       kAdministrators, false, kNo},
      {"a denial of GENERIC_WRITE to Everyone first, Users granted Modify",
       std::vector{deny(kEveryone, kGenericWrite | kDelete), allow(kUsers, kModify)},
       kAdministrators, false, kNo},
      {"a denial of writing leaves deleting",
       std::vector{deny(kEveryone, kGenericWrite), allow(kUsers, kModify)}, kAdministrators, false,
       kYes},
      {"a denial after the grant comes too late",
       std::vector{allow(kUsers, kModify), deny(kUsers, kModify)}, kAdministrators, false, kYes},
      {"a denial to another group may not reach the one granted",
       std::vector{deny(kAuthenticatedUsers, kModify), allow(kUsers, kModify)}, kAdministrators,
       false, kYes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaclWritableByOthers(c.dacl, c.owner, c.folder), c.writable) << c.label;
  }
}

// Who the Windows rule names: each SID whose entry grants a right that changes the file, once,
// in the DACL's order; Everyone for a missing DACL.
TEST(DaclWriters, NamesEachSidThatGrantsAChange) {
  const std::string kUsers = "S-1-5-32-545";
  const std::string kAuthenticatedUsers = "S-1-5-11";
  const std::string kEveryone = "S-1-1-0";
  const std::string kAlice = "S-1-5-21-1-2-3-1001";
  constexpr std::uint32_t kReadAndExecute = 0x1200A9;
  constexpr std::uint32_t kModify = 0x1301BF;
  const auto allow = [](std::string sid, std::uint32_t mask) {
    return AccessEntry{true, std::move(sid), mask, false};
  };
  struct Case {
    const char* label;
    std::optional<std::vector<AccessEntry>> dacl;
    std::vector<std::string> sids;
  };
  // In the row with two writers kAlice is granted rights by two entries but listed once, at the
  // place of the first, so the result is kAlice and then kUsers. Where kAlice is denied Modify
  // first, her grant has nothing left and kEveryone alone remains.
  const Case cases[] = {
      {"no DACL", std::nullopt, {kEveryone}},
      {"nobody else", std::vector{allow("S-1-5-18", kModify), allow(kUsers, kReadAndExecute)}, {}},
      {"the folder made by hand under C:\\",
       std::vector{allow("S-1-5-32-544", kModify), allow(kUsers, kReadAndExecute),
                   allow(kAuthenticatedUsers, kModify)},
       {kAuthenticatedUsers}},
      {"two, each once",
       std::vector{allow(kAlice, kModify), allow(kUsers, kWriteData), allow(kAlice, kDelete)},
       {kAlice, kUsers}},
      {"a denial to the same SID first",
       std::vector{AccessEntry{false, kAlice, kModify, false}, allow(kAlice, kModify),
                   allow(kEveryone, kWriteDac)},
       {kEveryone}},
  };
  for (const Case& c : cases) {
    // The owner is the administrators' group and the object is judged as a file, so none of the
    // SIDs expected here is excused as owner.
    const DaclAccess access = DaclWriters(c.dacl, "S-1-5-32-544", false);
    EXPECT_EQ(access.sids, c.sids) << c.label;
    // The answer and the list must agree: an empty list goes with kNo, and a single name is enough
    // for kYes.
    EXPECT_EQ(access.writable, c.sids.empty() ? kNo : kYes) << c.label;
  }
}

// Who a mode lets write, besides root and the running user (1000), and what shows it.
TEST(ModeWriters, NamesTheOwnerTheGroupAndEveryUser) {
  // The two functions give different prefixes, so an owner looked up as a group would show. This
  // matters for owner 1001 with group 1001, where the numbers alone look the same.
  const NameOf user = [](std::uint32_t id) { return "user" + std::to_string(id); };
  const NameOf group = [](std::uint32_t id) { return "group" + std::to_string(id); };
  struct Case {
    std::uint32_t owner;
    std::uint32_t group;
    std::uint32_t mode;
    const char* who;
    const char* why;
    // Kept apart from mode_writable because each calls for a different remedy in MendCommand:
    // chown for a foreign owner, chmod for the write bits.
    bool foreign_owner;
    bool mode_writable;
  };
  // The group is named for bit 020 and every user for bit 002: 0664 gives the group alone, 0602
  // every user alone, 0666 both. Root's own group 0 is named like any other. An owner is named
  // when it is neither root nor 1000, even if the mode grants others nothing, as with 0644 of user
  // 1001. The reason shows four octal digits, so the sticky bit appears in 1777.
  const Case cases[] = {
      {0, 0, 0666, "group group0 and every user", "mode 0666", false, true},
      {1000, 50, 0664, "group group50", "mode 0664", false, true},
      {0, 0, 0602, "every user", "mode 0602", false, true},
      {1001, 1001, 0644, "its owner user1001", "mode 0644", true, false},
      {1001, 50, 0777, "its owner user1001, group group50 and every user", "mode 0777", true, true},
      {0, 0, 01777, "group group0 and every user", "mode 1777", false, true},
  };
  for (const Case& c : cases) {
    // In EntryStatus the group comes last, after the mode, whereas a row lists it between owner
    // and mode. Both are plain numbers, so swapping them would compile.
    const Writers writers =
        ModeWriters({EntryStatus::Type::kFolder, c.owner, c.mode, c.group}, 1000, user, group);
    EXPECT_EQ(writers.who, c.who) << c.why;
    EXPECT_EQ(writers.why, c.why);
    EXPECT_EQ(writers.foreign_owner, c.foreign_owner) << c.why;
    EXPECT_EQ(writers.mode_writable, c.mode_writable) << c.why;
  }
}

// The walk names who may change each part it finds, as the walker names users and groups.
TEST(WalkPath, SaysWhoMayChangeEachPart) {
  using Tree = FakeTree;
  Tree tree;
  // The files' folder is named through a link of user 1002 that leads to /srv/policy. The parts
  // are expected in the order the walk meets them: the link, then /srv, which is 0777, then
  // /srv/policy, which belongs to user 1001 and is reported as the files' folder.
  tree.nodes = {{"/", Tree::Folder()},
                {"/srv", Tree::Folder(0, 0777)},
                {"/srv/policy", Tree::Folder(1001)},
                {"/srv/policy/Vantorel.cfg", Tree::File()},
                {"/etc", Tree::Folder()},
                {"/etc/halvecote", Tree::Link("/srv/policy", 1002)}};
  const PathAccess access = WalkPath("/etc/halvecote/Vantorel.cfg", 1000, tree);
  // An ASSERT and not an EXPECT, since the lines below index the list and must not run when it is
  // shorter.
  ASSERT_EQ(access.parts.size(), 3U);
  EXPECT_EQ(Described(access.parts[0]), "link /etc/halvecote");
  // FakeTree does not override how users and groups are named, so PathWalker's own wording with
  // the bare number is expected.
  EXPECT_EQ(access.parts[0].writers.who, "its owner uid 1002");
  EXPECT_TRUE(access.parts[0].writers.foreign_owner);
  EXPECT_EQ(Described(access.parts[1]), "folder /srv");
  EXPECT_EQ(access.parts[1].writers.who, "group gid 0 and every user");
  EXPECT_EQ(access.parts[1].writers.why, "mode 0777");
  EXPECT_EQ(Described(access.parts[2]), "its folder");
  EXPECT_EQ(access.parts[2].writers.who, "its owner uid 1001");
}

// The mending command takes away what the writers have, from the path as given: chown and
// chmod on POSIX, the path quoted for the shell when it must be; the installer's permissions
// by icacls on Windows, the other writers' entries removed and every argument quoted.
TEST(MendCommand, TakesTheRightFromThoseWhoHaveIt) {
  Writers mode;
  mode.mode_writable = true;
  Writers owner;
  owner.foreign_owner = true;
  Writers both = mode;
  both.foreign_owner = true;
  Writers users;
  users.sids = {"S-1-5-32-545"};
  Writers others;
  others.sids = {"S-1-5-11", "S-1-5-32-545", "S-1-1-0"};
  // On a folder each grant carries (OI)(CI), so that files and subfolders made later inherit it.
  // The star tells icacls that a SID follows instead of an account name, which keeps the command
  // independent of the system's language.
  const std::string folder_grants =
      " /grant:r \"*S-1-5-32-544:(OI)(CI)F\" \"*S-1-5-18:(OI)(CI)F\" \"*S-1-5-32-545:(OI)(CI)RX\"";
  // The same three grants without inheritance flags, as nothing lies below a file.
  const std::string file_grants =
      " /grant:r \"*S-1-5-32-544:F\" \"*S-1-5-18:F\" \"*S-1-5-32-545:RX\"";
  struct Case {
    const char* path;
    // A reference to one of the objects above, which therefore must live as long as the table
    // does.
    const Writers& writers;
    MendTarget target;
    bool windows;
    std::string command;
  };
  const Case cases[] = {
      {"/etc/halvecote", mode, MendTarget::kFolder, false, "chmod go-w /etc/halvecote"},
      {"/etc/halvecote/Vantorel.cfg", owner, MendTarget::kFile, false,
       "chown root: /etc/halvecote/Vantorel.cfg"},
      {"/srv/policy", both, MendTarget::kFolder, false,
       "chown root: /srv/policy && chmod go-w /srv/policy"},
      {"/etc/halvecote", owner, MendTarget::kLink, false, "chown -h root: /etc/halvecote"},
      {"/srv/my policy", mode, MendTarget::kFolder, false, "chmod go-w '/srv/my policy'"},
      {"/srv/it's", mode, MendTarget::kFolder, false, "chmod go-w '/srv/it'\\''s'"},
      {"-staging", mode, MendTarget::kFolder, false, "chmod go-w ./-staging"},
      {"C:\\Halvecote", users, MendTarget::kFolder, true,
       "icacls \"C:\\Halvecote\" /inheritance:r" + folder_grants},
      {"C:\\My Policy\\Vantorel.cfg", others, MendTarget::kFile, true,
       "icacls \"C:\\My Policy\\Vantorel.cfg\" /inheritance:r /remove:g \"*S-1-5-11\" /remove:g "
       "\"*S-1-1-0\"" +
           file_grants},
      {"C:\\", users, MendTarget::kFolder, true,
       "icacls \"C:\\\\\" /inheritance:r" + folder_grants},
      {"C:\\Halvecote", users, MendTarget::kLink, true,
       "icacls \"C:\\Halvecote\" /L /inheritance:r" + file_grants},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MendCommand(c.path, c.writers, c.target, c.windows), c.command) << c.path;
  }
}

}  // namespace
}  // namespace halvecote::platform
