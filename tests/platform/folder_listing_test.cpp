#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote::platform {
namespace {

// The `count` names of a folder in the order a file system might give them: scrambled, of
// every kind, some long enough to straddle what is read back at a time, some with bytes past
// ASCII, which sort after it.
std::vector<FolderEntry> ScrambledEntries(std::size_t count) {
  std::vector<FolderEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = (i * 7919) % count;
    std::string name = "WS-" + std::to_string(n) + ".txt";
    if (n % 97 == 0) {
      name = std::string(200 + n % 50, 'L') + std::to_string(n);
    } else if (n % 89 == 0) {
      name = "\xc3\xa9t\xc3\xa9-" + std::to_string(n);
    }
    entries.push_back({name, n % 5 == 0, n % 7 == 0, n % 11 == 0});
  }
  return entries;
}

// However large the folder, its entries come back once each, in bytewise order of their
// names, with their kinds; a large one also after it was moved, as a walk moves it, and where
// no scratch file can be made for its parts.
TEST(FolderListing, GivesEveryEntryInNameOrder) {
  struct Case {
    const char* name;
    std::size_t count;
    bool moved;
    bool scratch;
  };
  const Case cases[] = {
      {"empty", 0, false, true},
      {"a few names", 7, false, true},
      {"more names than are sorted at once", 40000, false, true},
      {"the same, moved before it is read", 40000, true, true},
      {"the same, with no scratch file", 40000, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<halvecote::test::NoScratchFiles> none;
    if (!test.scratch) {
      none.emplace();
      ASSERT_LT(CreateScratchFile(), 0);
    }
    std::vector<FolderEntry> expected = ScrambledEntries(test.count);
    FolderListing listing;
    for (const FolderEntry& entry : expected) {
      listing.Add(entry.name, entry.folder, entry.link, entry.hidden);
    }
    listing.Sort();
    FolderListing moved;
    if (test.moved) {
      moved = std::move(listing);
    }
    FolderListing& read = test.moved ? moved : listing;
    std::sort(expected.begin(), expected.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    EXPECT_EQ(read.size(), expected.size());
    FolderEntry entry;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_TRUE(read.Next(entry)) << i;
      ASSERT_EQ(entry, expected[i]) << i;
    }
    EXPECT_FALSE(read.Next(entry));
    EXPECT_EQ(read.error(), 0);
  }
}

}  // namespace
}  // namespace halvecote::platform
