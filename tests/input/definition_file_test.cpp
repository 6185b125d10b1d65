#include "input/definition_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "check/compliance_check.hpp"
#include "input/text_input.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

struct Loaded {
  std::string messages;
  int rows;
};

Loaded Load(ComplianceCheck& check, TextOutput& messages, const std::string& text) {
  ByteSource in = ByteSource::FromText(text);
  check.LoadDefinitions(in);
  return {messages.text(), check.loaded_count()};
}

TEST(LoadDefinitions, FillsSlotsInFileOrder) {
  TextOutput messages;
  ComplianceCheck check(messages);
  // Line breaks mean nothing: one row spans three lines, two rows share one.
  const Loaded loaded = Load(check, messages,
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
    int ignore;
  } expected[] = {
      {"Limit", ValueType::INT, "5", 0},
      {"Mode", ValueType::STR, "Normal", 1},
      {"Seen", ValueType::D_T, "-7", 0},
      {"Engine", ValueType::VER, "", 0},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    const AttributeRecord& record = check.records[i];
    EXPECT_EQ(record.index, i);
    EXPECT_EQ(record.name, expected[i].name);
    EXPECT_EQ(record.type, expected[i].type);
    EXPECT_EQ(record.desired, expected[i].desired);
    EXPECT_EQ(record.ignore, expected[i].ignore);
    EXPECT_EQ(record.actual, "");
  }
}

TEST(LoadDefinitions, ReadsTheIgnoreFlagLikeAtoi) {
  const struct {
    const char* flag;
    int ignore;
  } cases[] = {
      {"0", 0}, {"1", 1}, {"-1", -1}, {"no", 0}, {"2x", 2}, {"4294967296", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    TextOutput messages;
    ComplianceCheck check(messages);
    Load(check, messages, std::string("Row INT 1 ") + c.flag);
    EXPECT_EQ(check.records[0].ignore, c.ignore);
  }
}

TEST(LoadDefinitions, ResolvesReferenceNamesOfVersionRows) {
  TextOutput messages;
  ComplianceCheck check(messages);
  check.references = {"1.1", "2.2", "", "4.4"};
  const Loaded loaded = Load(check, messages,
                             "A VER EngineVer 0\nB VER ProductVer 0\nC VER SignatureVer 0\n"
                             "D VER NISEngineVer 0\nE VER 9.8.7 0\nF VER EngineVer 0\n"
                             "G VER engineVer 0\nH STR EngineVer 0\n");
  EXPECT_EQ(loaded.messages, "");
  const char* expected[] = {"1.1", "2.2", "", "4.4", "9.8.7", "1.1", "engineVer", "EngineVer"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(check.records[i].desired, expected[i]) << check.records[i].name;
  }
}

TEST(LoadDefinitions, UnsupportedTypeLeavesAnIntegerRow) {
  TextOutput messages;
  ComplianceCheck check(messages);
  const Loaded loaded = Load(check, messages, "A int 5 0\nB TEXT x 0\nC STR x 0\n");
  EXPECT_EQ(loaded.messages, "Unsupported Type\nUnsupported Type\n");
  ASSERT_EQ(loaded.rows, 3);
  EXPECT_EQ(check.records[0].type, ValueType::INT);
  EXPECT_EQ(check.records[0].desired, "5");
  EXPECT_EQ(check.records[1].type, ValueType::INT);
  EXPECT_EQ(check.records[2].type, ValueType::STR);
}

TEST(LoadDefinitions, StopsAtTheTableSizeAndDropsACutShortGroup) {
  std::string rows;
  for (int i = 0; i < MaxAttributes; ++i) {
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
    TextOutput messages;
    ComplianceCheck check(messages);
    const Loaded loaded = Load(check, messages, c.text);
    EXPECT_EQ(loaded.rows, c.rows);
    EXPECT_EQ(loaded.messages, c.messages);
    for (int i = 0; i < loaded.rows; ++i) {
      EXPECT_EQ(check.records[i].index, i);
    }
  }
}

TEST(LoadDefinitions, KeepsBytesThatOnlyLookLikeAByteOrderMark) {
  TextOutput messages;
  ComplianceCheck check(messages);
  Load(check, messages,
       " \xEF\xBB\xBFName INT 1 0\n\xEF\xBB"
       "B INT 1 0\n");
  EXPECT_EQ(check.records[0].name, "\xEF\xBB\xBFName");
  EXPECT_EQ(check.records[1].name,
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
    TextOutput messages;
    ComplianceCheck check(messages);
    const std::string name(c.name_length, 'n');
    const std::string desired(c.desired_length, '7');
    std::string file = name;
    file.append(" STR ").append(desired).append(" 0\nNext INT ").append(desired).append(" 1");
    const Loaded loaded = Load(check, messages, file);
    ASSERT_EQ(loaded.rows, 2);
    EXPECT_EQ(check.records[0].name, name);
    EXPECT_EQ(check.records[0].desired, desired);
    EXPECT_EQ(check.records[1].name, "Next");
    EXPECT_EQ(check.records[1].desired, desired);
    EXPECT_EQ(check.records[1].ignore, 1);
  }
}

TEST(LoadDefinitions, SplitsTokensAtEveryKindOfWhitespaceOnly) {
  TextOutput messages;
  ComplianceCheck check(messages);
  // Space, \t, \n, \v, \f and \r separate; a NUL byte or any other control byte is data.
  constexpr char kText[] = "A\vINT\f1\r0 \t\nB\0b\x01 STR x\x7F\x85\xA0 0";
  const Loaded loaded = Load(check, messages, std::string(kText, sizeof kText - 1));
  EXPECT_EQ(loaded.messages, "");
  ASSERT_EQ(loaded.rows, 2);
  EXPECT_EQ(check.records[0].name, "A");
  EXPECT_EQ(check.records[0].desired, "1");
  EXPECT_EQ(check.records[1].name, std::string("B\0b\x01", 4));
  EXPECT_EQ(check.records[1].desired, "x\x7F\x85\xA0");
}

TEST(LoadDefinitions, ReportsAFileThatCannotBeRead) {
  testing::ScopedTempDir dir;
  for (const std::string& path : {dir.path() + "/missing.cfg", dir.path()}) {
    SCOPED_TRACE(path);
    TextOutput messages;
    ComplianceCheck check(messages);
    check.definition_path = path;
    check.LoadDefinitions();
    EXPECT_EQ(messages.text(), "Error Reading Vantorel.cfg\n");
    EXPECT_TRUE(check.definitions_unreadable());
    EXPECT_EQ(check.loaded_count(), 0);
  }
}

}  // namespace
}  // namespace halvecote
