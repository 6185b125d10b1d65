#include "input/definition_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/attribute_table.hpp"
#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

struct Loaded {
  std::string messages;
  AttributeTable table;
  int rows = 0;
};

Loaded Load(const std::string& text, const ReferenceVersions& references = {}) {
  test::TextSource in(text);
  MessageLog messages;
  Loaded loaded;
  EXPECT_TRUE(LoadDefinitions(in, references, loaded.table, messages));
  loaded.messages = test::Joined(messages);
  loaded.rows = loaded.table.size();
  return loaded;
}

TEST(LoadDefinitions, FillsSlotsInFileOrder) {
  // Line breaks mean nothing: one row spans three lines, two rows share one.
  const Loaded loaded = Load(
      "\xEF\xBB\xBF"
      "Limit INT 5 0\n"
      "Mode\n  STR\n\tNormal 1\r\n"
      "Seen D_T -7 0 Engine VER EngineVer 0\n");
  EXPECT_EQ(loaded.messages, "");
  ASSERT_EQ(loaded.rows, 4);
  const struct {
    const char* name;
    ValueType type;
    const char* desired;
    bool ignore;
  } expected[] = {
      {"Limit", ValueType::kInt, "5", false},
      {"Mode", ValueType::kStr, "Normal", true},
      {"Seen", ValueType::kDt, "-7", false},
      {"Engine", ValueType::kVer, "", false},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    const AttributeRecord& record = loaded.table[i];
    EXPECT_EQ(record.name, expected[i].name);
    EXPECT_EQ(record.type, expected[i].type);
    EXPECT_EQ(record.desired, expected[i].desired);
    EXPECT_EQ(record.ignore, expected[i].ignore);
    EXPECT_FALSE(record.actual.has_value());
  }
}

// The flag is read like atoi: what counts is whether its leading number is zero.
TEST(LoadDefinitions, ReadsTheIgnoreFlagLikeAtoi) {
  const struct {
    const char* flag;
    bool ignore;
  } cases[] = {
      {"0", false},         {"1", true},
      {"-1", true},         {"no", false},
      {"0x1", false},       {"2x", true},
      {"4294967296", true}, {"-00", false},
      {" +7", true},        {"99999999999999999999", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    const Loaded loaded = Load(std::string("Row INT 1 ") + c.flag);
    ASSERT_EQ(loaded.rows, 1);
    EXPECT_EQ(loaded.table[0].ignore, c.ignore);
  }
}

TEST(LoadDefinitions, ResolvesReferenceNamesOfVersionRows) {
  const Loaded loaded = Load(
      "A VER EngineVer 0\nB VER ProductVer 0\nC VER SignatureVer 0\n"
      "D VER NISEngineVer 0\nE VER 9.8.7 0\nF VER EngineVer 0\n"
      "G VER engineVer 0\nH STR EngineVer 0\n",
      {"1.1", "2.2", "", "4.4"});
  EXPECT_EQ(loaded.messages, "");
  const char* expected[] = {"1.1", "2.2", "", "4.4", "9.8.7", "1.1", "engineVer", "EngineVer"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(loaded.table[i].desired, expected[i]) << loaded.table[i].name;
  }
}

TEST(LoadDefinitions, UnsupportedTypeLeavesAnIntegerRow) {
  const Loaded loaded = Load("A int 5 0\nB TEXT x 0\nC STR x 0\n");
  EXPECT_EQ(loaded.messages, "Unsupported Type\nUnsupported Type\n");
  ASSERT_EQ(loaded.rows, 3);
  EXPECT_EQ(loaded.table[0].type, ValueType::kInt);
  EXPECT_EQ(loaded.table[0].desired, "5");
  EXPECT_EQ(loaded.table[1].type, ValueType::kInt);
  EXPECT_EQ(loaded.table[2].type, ValueType::kStr);
}

TEST(LoadDefinitions, StopsAtTheTableSizeAndDropsACutShortGroup) {
  std::string rows;
  for (int i = 0; i < kMaxAttributes; ++i) {
    rows += "Row" + std::to_string(i) + " INT " + std::to_string(i) + " 0\n";
  }
  struct Case {
    const char* label;
    std::string text;
    int rows;
    std::string messages;
  };
  const Case cases[] = {
      {"63 rows", rows, 63, ""},
      {"a 64th row", rows + "Extra INT 1 0\nMore INT 1 0\n", 63, "Too Many Records: Extra\n"},
      {"a cut-short 64th row", rows + "Extra INT", 63, "Too Many Records: Extra\n"},
      {"one token short", "A INT 1 0\nB STR x\n", 1, "Incomplete Record: B\n"},
      {"a lone token", "Alone", 0, "Incomplete Record: Alone\n"},
      {"empty", "", 0, ""},
      {"a byte order mark only", "\xEF\xBB\xBF", 0, ""},
      {"whitespace only", " \r\n\t\n", 0, ""},
      {"a byte order mark and whitespace", "\xEF\xBB\xBF \nA INT 1 0", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Loaded loaded = Load(c.text);
    EXPECT_EQ(loaded.rows, c.rows);
    EXPECT_EQ(loaded.messages, c.messages);
    if (loaded.rows == kMaxAttributes) {
      EXPECT_EQ(loaded.table[kMaxAttributes - 1].name, "Row62");
    }
  }
}

// Past the last row a check reads the next name for its message and nothing more: a read that
// would break off further on, or a token of any length there, never happens.
TEST(LoadDefinitions, ReadsNoFurtherThanTheNamePastTheLastRow) {
  std::string text;
  for (int i = 0; i < kMaxAttributes; ++i) {
    text += "Row" + std::to_string(i) + " INT 1 0\n";
  }
  text += "Extra INT " + std::string(2 * kReadBlockSize, '7') + " 0\n";
  test::FailingSource in(text, text.size() - 10);
  AttributeTable table;
  MessageLog messages;
  EXPECT_TRUE(LoadDefinitions(in, {}, table, messages));
  EXPECT_EQ(test::Joined(messages), "Too Many Records: Extra\n");
  EXPECT_EQ(table.size(), kMaxAttributes);
}

TEST(LoadDefinitions, KeepsBytesThatOnlyLookLikeAByteOrderMark) {
  const Loaded loaded = Load(
      " \xEF\xBB\xBFName INT 1 0\n\xEF\xBB"
      "B INT 1 0\n");
  EXPECT_EQ(loaded.table[0].name, "\xEF\xBB\xBFName");
  EXPECT_EQ(loaded.table[1].name,
            "\xEF\xBB"
            "B");
}

TEST(LoadDefinitions, TakesLongTokensWhole) {
  const struct {
    const char* label;
    std::size_t name_length;
    std::size_t desired_length;
  } cases[] = {
      {"short of a read block", 300, 200},
      // Longer than the blocks the file is read in, and ending at odd offsets in them.
      {"across read blocks", 100000, 70001},
      // The file is exactly two blocks of 64 KiB, its last token ending at the boundary.
      {"ending at a block boundary", 131072 - 2018, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name(c.name_length, 'n');
    const std::string desired(c.desired_length, '7');
    std::string file = name;
    file.append(" STR ").append(desired).append(" 0\nNext INT ").append(desired).append(" 1");
    const Loaded loaded = Load(file);
    ASSERT_EQ(loaded.rows, 2);
    EXPECT_EQ(loaded.table[0].name, name);
    EXPECT_EQ(loaded.table[0].desired, desired);
    EXPECT_EQ(loaded.table[1].name, "Next");
    EXPECT_EQ(loaded.table[1].desired, desired);
    EXPECT_TRUE(loaded.table[1].ignore);
  }
}

TEST(LoadDefinitions, SplitsTokensAtEveryKindOfWhitespaceOnly) {
  // Space, \t, \n, \v, \f and \r separate; a NUL byte or any other control byte is data.
  constexpr char kText[] = "A\vINT\f1\r0 \t\nB\0b\x01 STR x\x7F\x85\xA0 0";
  const Loaded loaded = Load(std::string(kText, sizeof kText - 1));
  EXPECT_EQ(loaded.messages, "");
  ASSERT_EQ(loaded.rows, 2);
  EXPECT_EQ(loaded.table[0].name, "A");
  EXPECT_EQ(loaded.table[0].desired, "1");
  EXPECT_EQ(loaded.table[1].name, std::string("B\0b\x01", 4));
  EXPECT_EQ(loaded.table[1].desired, "x\x7F\x85\xA0");
}

// A read that breaks off part way is reported, whatever was loaded before it. The rows read
// whole before the break still give their messages, as they would have while the file was
// read; a group that the break cuts short gives none, not even as an incomplete record.
TEST(LoadDefinitions, FailsWhenReadingBreaksOff) {
  const std::string text = "A INT 1 0\nB bad 2 0\nC STR x 0\n";
  struct Case {
    std::size_t fail_after;
    std::string messages;
  };
  const Case cases[] = {
      {0, ""},
      {14, ""},  // in B's type keyword
      {19, ""},  // right after B's flag, which may go on
      {20, "Unsupported Type\n"},
      {text.size(), "Unsupported Type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failing after " + std::to_string(c.fail_after) + " bytes");
    test::FailingSource in(text, c.fail_after);
    AttributeTable table;
    MessageLog messages;
    EXPECT_FALSE(LoadDefinitions(in, {}, table, messages));
    EXPECT_EQ(test::Joined(messages), c.messages);
  }
}

}  // namespace
}  // namespace halvecote
