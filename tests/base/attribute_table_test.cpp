#include "base/attribute_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace halvecote {
namespace {

using test::DefinedTable;

TEST(FindAttribute, FindsTheFirstRowOfExactlyThatName) {
  const AttributeTable table =
      DefinedTable("Alpha INT 1 0\nBeta STR x 0\nAlpha INT 2 0\nalpha STR y 0\n");
  EXPECT_EQ(table.FindAttribute("Alpha"), 0);
  EXPECT_EQ(table.FindAttribute("Beta"), 1);
  EXPECT_EQ(table.FindAttribute("alpha"), 3);
  EXPECT_EQ(table.FindAttribute("ALPHA"), -1);
  EXPECT_EQ(table.FindAttribute("Alph"), -1);
  EXPECT_EQ(table.FindAttribute("Alpha "), -1);
  EXPECT_EQ(table.FindAttribute(""), -1);
}

TEST(FindAttribute, TellsApartNamesThatDifferOnlyPastTheirFirstWords) {
  // Lengths around multiples of eight, sharing their leading bytes.
  const AttributeTable table = DefinedTable(
      "Abcdefg INT 0 0\nAbcdefgh INT 0 0\nAbcdefghi INT 0 0\nAbcdefghAbcdefgh INT 0 0\n"
      "AbcdefghAbcdefgi INT 0 0\nAbcdefghAbcdefghZ INT 0 0\n");
  const struct {
    std::string_view name;
    int position;
  } cases[] = {
      {"Abcdefg", 0},
      {"Abcdefgh", 1},
      {"Abcdefghi", 2},
      {"AbcdefghAbcdefgh", 3},
      {"AbcdefghAbcdefgi", 4},
      {"AbcdefghAbcdefghZ", 5},
      {"AbcdefghAbcdefghY", -1},
      {"AbcdefghAbcdefg", -1},
      {"Abcdefghj", -1},
      // A NUL byte is part of a name, not its end.
      {std::string_view("Abcdefgh\0", 9), -1},
      {std::string_view("Abcdefg\0", 8), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.FindAttribute(c.name), c.position) << c.name.size() << " bytes: " << c.name;
  }
}

// A name looked up where it begins a longer text finds what FindAttribute finds for the name
// alone, whatever follows it: at every length up to past the compared block, and next to
// names that it begins or that differ from it in one byte.
TEST(FindAttributeInText, FindsWhatTheNameAloneFinds) {
  AttributeTable table;
  std::vector<std::string> names;
  for (std::size_t size = 1; size <= AttributeTable::kNameText + 2; ++size) {
    names.push_back(std::string(size, 'n'));
  }
  for (const std::size_t size : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33}) {
    names.push_back(std::string(size - 1, 'n') + 'x');
  }
  names.push_back("Alphabet");
  for (const std::string& name : names) {
    ASSERT_TRUE(table.Add({ValueType::kInt, name, "0", {}, false, false}));
  }
  std::vector<std::string> lookups = names;
  lookups.insert(lookups.end(), {"Alpha", "Alphabets", "alphabet", std::string(40, 'n'),
                                 std::string("n\0", 2), std::string(10, 'y')});
  for (const std::string& name : lookups) {
    for (const char follower : {' ', '\0', 'n', 'x', ':'}) {
      const std::string text = name + std::string(AttributeTable::kNameText, follower);
      EXPECT_EQ(table.FindAttributeInText({text.data(), name.size()}), table.FindAttribute(name))
          << name.size() << " bytes: " << name << ", then " << static_cast<int>(follower);
    }
    EXPECT_EQ(table.FindAttribute(name) >= 0,
              std::find(names.begin(), names.end(), name) != names.end())
        << name;
  }
}

// A full table, whose rows all share one name or all differ: every lookup ends, and a
// missing name is not found however the index is filled.
TEST(FindAttribute, FindsEveryRowOfAFullTableAndEndsForMissingNames) {
  AttributeTable distinct;
  AttributeTable same;
  for (int i = 0; i < kMaxAttributes; ++i) {
    EXPECT_TRUE(distinct.Add({ValueType::kInt, "Name" + std::to_string(i), "0", {}, false, false}));
    EXPECT_TRUE(same.Add({ValueType::kInt, "Name", std::to_string(i), {}, false, false}));
  }
  EXPECT_TRUE(distinct.full());
  EXPECT_FALSE(distinct.Add({ValueType::kInt, "Extra", "0", {}, false, false}));
  EXPECT_EQ(distinct.size(), kMaxAttributes);
  for (int i = 0; i < kMaxAttributes; ++i) {
    EXPECT_EQ(distinct.FindAttribute("Name" + std::to_string(i)), i);
  }
  EXPECT_EQ(same.FindAttribute("Name"), 0);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(distinct.FindAttribute("Missing" + std::to_string(i)), -1);
  }
  EXPECT_EQ(distinct.FindAttribute("Extra"), -1);
}

// A copy or a moved table finds its names in its own rows, whatever becomes of the table it
// came from: names short enough to lie inside their string and names that do not.
TEST(FindAttribute, CopiesAndMovesFindTheirOwnNames) {
  const std::string long_name = "AVeryLongAttributeNameOfFortyBytesOrMore1";
  const auto filled = [&] {
    auto table = std::make_unique<AttributeTable>();
    table->Add({ValueType::kInt, "Short", "0", {}, false, false});
    table->Add({ValueType::kInt, long_name, "0", {}, false, false});
    return table;
  };
  const auto expect_names = [&](const AttributeTable& table, const char* how) {
    EXPECT_EQ(table.FindAttribute("Short"), 0) << how;
    EXPECT_EQ(table.FindAttribute(long_name), 1) << how;
    EXPECT_EQ(table.FindAttribute("Other"), -1) << how;
  };
  auto original = filled();
  const AttributeTable copied(*original);
  AttributeTable assigned;
  assigned = *original;
  original->Clear();
  original->Add({ValueType::kInt, "Other", "0", {}, false, false});
  original.reset();
  expect_names(copied, "copied");
  expect_names(assigned, "assigned");

  auto source = filled();
  const AttributeTable moved(std::move(*source));
  AttributeTable move_assigned;
  move_assigned = AttributeTable(moved);
  source.reset();
  expect_names(moved, "moved");
  expect_names(move_assigned, "move-assigned");
}

// Each row added says where its name stood before: the first row of that name, whichever
// rows came between, exactly as the lookup compares names; nothing once the table is full.
TEST(AddFindingEarlier, SaysWhichRowHadTheNameFirst) {
  const struct {
    const char* name;
    std::optional<int> earlier;
  } cases[] = {
      {"Alpha", -1}, {"Beta", -1}, {"Alpha", 0},   {"alpha", -1},
      {"Beta", 1},   {"Alpha", 0}, {"Alpha ", -1},
  };
  AttributeTable table;
  for (const auto& c : cases) {
    EXPECT_EQ(table.AddFindingEarlier({ValueType::kInt, c.name, "0", {}, false, false}), c.earlier)
        << "row " << table.size() << ": " << c.name;
  }
  EXPECT_EQ(table.size(), 7);
  while (!table.full()) {
    table.Add({ValueType::kInt, "Filler", "0", {}, false, false});
  }
  EXPECT_EQ(table.AddFindingEarlier({ValueType::kInt, "Alpha", "0", {}, false, false}),
            std::nullopt);
  EXPECT_EQ(table.size(), kMaxAttributes);
}

}  // namespace
}  // namespace halvecote
