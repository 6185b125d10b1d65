#include "input/status_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/attribute_table.hpp"
#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

// Each case is a whole status file read against this definition table.
constexpr char kDefinitions[] =
    "Mode STR x 0\n"
    "Seen D_T -7 0\n"
    "Twice INT 1 0\n"
    "Twice INT 2 0\n";

TEST(ReadStatusFile, SplitsEachLineIntoNameAndValue) {
  const std::string long_value(5000, 'v');
  // Longer than several read blocks: the buffer has to grow, more than once.
  const std::string huge_value(300000, 'h');
  struct Case {
    const char* label;
    std::string file;
    int slot;            // the slot to look at
    std::string actual;  // its value afterwards
    int ignore;          // 1: the row is ignored afterwards
    std::string messages;
  };
  const Case cases[] = {
      {"the usual layout", "Mode      : Normal\n", 0, "Normal", 0, ""},
      {"a value with spaces", "Seen : 12/9/2026 7:41:07 AM\r\n", 1, "12/9/2026 7:41:07 AM", 0, ""},
      {"no line end at the end", "Mode : Normal", 0, "Normal", 0, ""},
      {"CR at the end of the file", "Mode : Normal\r", 0, "Normal", 0, ""},
      {"only the last CR is a line end", "Mode : Normal\r\r\n", 0, "Normal\r", 0, ""},
      {"leading spaces", "    Mode : Normal\n", 0, "Normal", 0, ""},
      {"any byte after the colon is skipped", "Mode :_Normal\n", 0, "Normal", 0, ""},
      {"several colons", "Mode : a:b : c\n", 0, "a:b : c", 0, ""},
      {"a byte order mark", "\xEF\xBB\xBFMode : Normal\n", 0, "Normal", 0, ""},
      {"a long line is read whole", "Mode : " + long_value + "\n", 0, long_value, 0, ""},
      {"a line longer than the read buffer", "Seen : x\nMode : " + huge_value + "\nOther : 1\n", 0,
       huge_value, 0, "Unknown Record: Other\n"},
      // The length rule counts the line feed, never a CR or a byte order mark.
      {"9 bytes and a line feed", "Mode : ab\n", 0, "ab", 0, ""},
      {"8 bytes and a line feed", "Mode : a\n", 0, "", 0, ""},
      {"8 bytes, CR and line feed", "Mode : a\r\n", 0, "", 0, ""},
      {"9 bytes at the end of the file", "Mode : ab", 0, "", 0, ""},
      {"10 bytes at the end of the file", "Mode : abc", 0, "abc", 0, ""},
      {"8 bytes after a byte order mark", "\xEF\xBB\xBFMode : a\n", 0, "", 0, ""},
      // An empty value ignores the row for good.
      {"empty value", "Mode      : \n", 0, "", 1, ""},
      {"colon at the end", "Mode      :\n", 0, "", 1, ""},
      {"empty value stays ignored", "Mode      :\nMode      : Normal\n", 0, "Normal", 1, ""},
      {"a later line overwrites", "Mode : First\nMode : Second\n", 0, "Second", 0, ""},
      // Names match exactly, and only the first slot of a repeated name.
      {"duplicate names fill the first slot", "Twice     : 5\n", 2, "5", 0, ""},
      {"the second of a repeated name is never filled", "Twice     : 5\n", 3, "", 0, ""},
      {"a tab belongs to the name", "Mode\tx : yes\n", 0, "", 0, "Unknown Record: Mode\tx\n"},
      {"a name in another case", "mode      : Normal\n", 0, "", 0, "Unknown Record: mode\n"},
      {"unknown name with leading spaces", "   Other : 1\n", 0, "", 0,
       "Unknown Record:    Other\n"},
      // Lines that cannot be split.
      {"no colon", "Mode      Normal\n", 0, "", 0, "Invalid Record: Mode\n"},
      {"colon inside the name", "Mode: Normal value\n", 0, "", 0, "Invalid Record: Mode:\n"},
      {"name only", "  Modeeeeeeee\n", 0, "", 0, "Invalid Record:   Modeeeeeeee\n"},
      {"spaces only", "             \n", 0, "", 0, ""},
      {"blank lines", "\n\r\n\n", 0, "", 0, ""},
      {"a NUL byte is data", std::string("Mode : a\0b\n", 11), 0, std::string("a\0b", 3), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MessageLog messages;
    AttributeTable table = test::DefinedTable(kDefinitions);
    test::TextSource in(c.file);
    EXPECT_TRUE(ReadStatusFile(in, table, messages));
    EXPECT_EQ(table[c.slot].actual.value_or(""), c.actual);
    EXPECT_EQ(table[c.slot].emptied, c.ignore != 0);
    EXPECT_EQ(test::Joined(messages), c.messages);
  }
}

TEST(ReadStatusFile, ReadsManyLinesAcrossBlocks) {
  MessageLog messages;
  AttributeTable table = test::DefinedTable("Mode STR x 0\nCount INT 1 0\n");
  // Enough lines to cross several read blocks, with line ends falling at every offset.
  std::string file;
  for (int i = 0; i < 20000; ++i) {
    file += (i % 3 == 0 ? "Count : " : "Mode  : value ") + std::to_string(i) + "\r\n";
    if (i % 1000 == 0) {
      file += "Unknown" + std::to_string(i) + " : x\n";
    }
  }
  test::TextSource in(file);
  EXPECT_TRUE(ReadStatusFile(in, table, messages));
  EXPECT_EQ(table[0].actual, "value 19999");
  EXPECT_EQ(table[1].actual, "19998");
  std::string expected;
  for (int i = 0; i < 20000; i += 1000) {
    expected += "Unknown Record: Unknown" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(test::Joined(messages), expected);
}

TEST(ReadStatusFile, KeepsTheValueOfARowNamedOnlyInAnEarlierBlock) {
  // Values are taken from the read buffer, which moves as reading goes on: a row named once,
  // several blocks before the end, must still have its own value, in UTF-8 and in UTF-16 alike.
  std::string file = "First : one\n";
  for (int i = 0; i < 12000; ++i) {
    file += "Last  : " + std::to_string(i) + "\n";
    if (i == 6000) {
      file += "Middle : two\n";
    }
  }
  const std::u16string wide(file.begin(), file.end());  // the text is ASCII
  for (const bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
    MessageLog messages;
    AttributeTable table = test::DefinedTable("First STR x 0\nMiddle STR x 0\nLast STR x 0\n");
    const std::string text = utf16 ? "\xFF\xFE" + test::Utf16Bytes(wide, false) : file;
    test::TextSource in(text);
    EXPECT_TRUE(ReadStatusFile(in, table, messages));
    EXPECT_EQ(table[0].actual, "one");
    EXPECT_EQ(table[1].actual, "two");
    EXPECT_EQ(table[2].actual, "11999");
    EXPECT_EQ(test::Joined(messages), "");
  }
}

TEST(ReadStatusFile, ReadsTheLastLineOfAFileThatEndsAtABlockBoundary) {
  // The file is read in blocks of 64 KiB; the last line is long enough to span them.
  for (const std::size_t file_size : {65535, 65536, 65537, 131072, 196608}) {
    for (const bool line_feed_at_end : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << file_size << " bytes, line feed at the end " << line_feed_at_end);
      const std::string first = "Mode  : first\n";
      const std::string head = "Count : ";
      const std::size_t value_size =
          file_size - first.size() - head.size() - (line_feed_at_end ? 1 : 0);
      std::string value(value_size, '7');
      value.front() = '1';
      value.back() = '9';
      MessageLog messages;
      AttributeTable table = test::DefinedTable("Mode STR x 0\nCount INT 1 0\n");
      std::string file = first;
      file.append(head).append(value).append(line_feed_at_end ? "\n" : "");
      test::TextSource in(file);
      EXPECT_TRUE(ReadStatusFile(in, table, messages));
      EXPECT_EQ(table[0].actual, "first");
      EXPECT_TRUE(table[1].actual == value)
          << table[1].actual.value_or("").size() << " bytes read of " << value.size();
      EXPECT_EQ(test::Joined(messages), "");
    }
  }
}

TEST(ReadStatusFile, FailsWhenReadingBreaksOff) {
  const std::string text = "Mode      : Normal\nOther     : 1\nMode      : Late\n";
  for (std::size_t fail_after : {std::size_t{0}, std::size_t{25}, text.size()}) {
    SCOPED_TRACE(fail_after);
    AttributeTable table = test::DefinedTable("Mode STR x 0\n");
    test::FailingSource in(text, fail_after);
    MessageLog messages;
    EXPECT_FALSE(ReadStatusFile(in, table, messages));
  }
}

}  // namespace
}  // namespace halvecote
