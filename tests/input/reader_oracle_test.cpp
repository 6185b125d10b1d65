// The token reader and the status reader against the plain readers they replaced
// (plain_readers.hpp), on every input the fuzzers ever kept and on a few lines made by hand:
// each at several places of the first block's end, under small limits and with a read that
// fails part way. Tokens, lines, rows, messages, counts and limits must all agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/attribute_table.hpp"
#include "input/message_log.hpp"
#include "input/plain_readers.hpp"
#include "input/status_file.hpp"
#include "input/text_input.hpp"
#include "platform/fake_io.hpp"

namespace halvecote {
namespace {

// The inputs kept for a fuzz target, seeds and corpus, without the leading bytes that choose
// the target's variations: what is left is a file as the target feeds it.
std::vector<std::string> FuzzInputs(const std::string& target, std::size_t control_bytes) {
  std::vector<std::string> inputs;
  for (const char* kind : {"seeds", "corpus"}) {
    const std::filesystem::path folder =
        std::filesystem::path(HALVECOTE_SOURCE_DIR) / "tests/fuzz" / kind / target;
    if (!std::filesystem::is_directory(folder)) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream file(entry.path(), std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      inputs.push_back(bytes.size() > control_bytes ? bytes.substr(control_bytes) : "");
    }
  }
  return inputs;
}

// Ways to read each input: where the first block ends within it (a long line or run of
// spaces in front), how long a piece may be, whether reading fails half way, and whether a
// line of spaces follows, so that the status reader's look at the 64 bytes from a line's
// start finds them all in the text.
struct Reading {
  std::size_t lead;  // bytes put in front; 0 for none
  std::size_t longest_piece;
  bool fails;
  bool tail = false;
};

std::vector<Reading> Readings() {
  std::vector<Reading> readings;
  for (const std::size_t lead : {std::size_t{0}, kReadBlockSize - 1, kReadBlockSize - 17,
                                 kReadBlockSize - 40, kReadBlockSize - 64}) {
    readings.push_back({lead, ReadLimits::kDefaultLongestPiece, false});
  }
  for (const std::size_t longest : {std::size_t{9}, std::size_t{12}, std::size_t{40}}) {
    readings.push_back({0, longest, false});
  }
  readings.push_back({0, ReadLimits::kDefaultLongestPiece, true});
  readings.push_back({kReadBlockSize - 9, ReadLimits::kDefaultLongestPiece, true});
  for (const std::size_t lead : {std::size_t{0}, kReadBlockSize - 64, kReadBlockSize - 100}) {
    readings.push_back({lead, ReadLimits::kDefaultLongestPiece, false, true});
  }
  for (const std::size_t longest : {std::size_t{12}, std::size_t{40}, std::size_t{62}}) {
    readings.push_back({0, longest, false, true});
  }
  return readings;
}

std::unique_ptr<ByteSource> SourceOf(const std::string& text, const Reading& reading) {
  if (reading.fails) {
    return std::make_unique<test::FailingSource>(text, text.size() / 2);
  }
  return std::make_unique<test::TextSource>(text);
}

std::string Describe(const std::string& input, const Reading& reading) {
  return ::testing::PrintToString(input.substr(0, 200)) + " lead " + std::to_string(reading.lead) +
         " longest " + std::to_string(reading.longest_piece) + (reading.fails ? " failing" : "") +
         (reading.tail ? " with a tail" : "");
}

// Rows named as the status fuzzer's definitions are, one of them twice, and a few that the
// hand-made lines name.
AttributeTable StatusTable() {
  AttributeTable table;
  for (const char* name :
       {"ScannerEngineVersion", "AgentPlatformVersion", "ServiceRunning", "RealTimeShield",
        "RemovableMediaScan", "PendingRestarts", "QuarantinedItems", "SkippedFileLimit",
        "LastQuickScan", "LastBoot", "RealTimeShield", "A", "Name", "N:x", "Tab\tName",
        "AVeryLongAttributeNameOfFortyBytesOrMore1"}) {
    AttributeRecord record;
    record.name = name;
    table.Add(record);
  }
  return table;
}

const std::vector<std::string> kHandMadeStatusFiles = {
    "",
    "\n\n\n",
    "          \n",
    "          \r\n",
    "   Name   : value\n",
    "Name       :\n",
    "Name       :\r\n",
    "Name      : \r\n",
    "Name      :x\n",
    "Name:no space after the name\n",
    "Name no colon at all here\n",
    "N:x         : colon inside the name\n",
    "Tab\tName  : a tab belongs to the name\n",
    "Name      : carriage return\r\r\n",
    "Name      : last line without a feed",
    "\xEF\xBB\xBFName      : after a mark\n",
    "AVeryLongAttributeNameOfFortyBytesOrMore1 : long name\n",
    "AVeryLongAttributeNameOfFortyBytesOrMore2 : its neighbour\n",
    "Unknown    : value\nName       : first\nName       : second\n",
    "Name      " + std::string(100, ' ') + ": far colon\n",
    "Name\nName    \nName   x: not the colon\nName : \nName :\r\nA : short\nAB : 12345\n",
    "Unknown    : value\nName\t : a tab ends no name\n:      : colon first\n",
    "RealTimeShield  : first row of two\nN:x : y\nName  :  two spaces\r\n",
};

// Lines whose line feed, colon or name end falls on each side of the 64th byte from their
// start, where the status reader stops looking at a line as a whole.
std::vector<std::string> LinesAroundTheWindow() {
  std::vector<std::string> files;
  for (std::size_t at = 58; at <= 68; ++at) {
    // The line feed at `at`.
    files.push_back("Name" + std::string(at - 12, ' ') + ": value\nName : next\n");
    // The colon at `at`.
    files.push_back("Name" + std::string(at - 4, ' ') + ": value\nName : next\n");
    // The name's end at `at`.
    files.push_back(std::string(at, 'N') + " : value\nName : next\n");
  }
  return files;
}

TEST(StatusReaderOracleTest, AgreesWithThePlainReader) {
  std::vector<std::string> inputs = FuzzInputs("status_file_fuzzer", 2);
  ASSERT_FALSE(inputs.empty()) << "no fuzz corpus found";
  inputs.insert(inputs.end(), kHandMadeStatusFiles.begin(), kHandMadeStatusFiles.end());
  const std::vector<std::string> around = LinesAroundTheWindow();
  inputs.insert(inputs.end(), around.begin(), around.end());
  for (const std::string& input : inputs) {
    for (const Reading& reading : Readings()) {
      std::string text = reading.lead == 0
                             ? input
                             : "LongLine : " + std::string(reading.lead - 12, 'v') + "\n" + input;
      if (reading.tail) {
        text += std::string(70, ' ') + "\n";
      }
      const ReadLimits limits{reading.longest_piece, ReadLimits::kDefaultLargestFile};
      AttributeTable table = StatusTable();
      AttributeTable expected_table = StatusTable();
      MessageLog messages;
      MessageLog expected_messages;
      PassedLimit passed = PassedLimit::kNone;
      PassedLimit expected_passed = PassedLimit::kNone;
      const auto source = SourceOf(text, reading);
      const auto expected_source = SourceOf(text, reading);
      const std::optional<std::size_t> lines =
          ReadStatusFile(*source, table, messages, limits, &passed);
      const std::optional<std::size_t> expected_lines = test::PlainReadStatusFile(
          *expected_source, expected_table, expected_messages, limits, &expected_passed);
      SCOPED_TRACE(Describe(input, reading));
      ASSERT_EQ(lines, expected_lines);
      ASSERT_EQ(passed, expected_passed);
      ASSERT_EQ(messages.lines(), expected_messages.lines());
      // A reading that failed leaves rows that no caller reads.
      if (!lines) {
        continue;
      }
      for (int row = 0; row < table.size(); ++row) {
        ASSERT_EQ(table[row].actual, expected_table[row].actual) << table[row].name;
        ASSERT_EQ(table[row].emptied, expected_table[row].emptied) << table[row].name;
      }
    }
  }
}

struct Token {
  std::string text;
  std::size_t line;
  bool operator==(const Token&) const = default;
};

template <typename Reader>
std::vector<Token> AllTokens(Reader& reader) {
  std::vector<Token> tokens;
  std::string token;
  while (reader.Next(token)) {
    tokens.push_back({token, reader.line()});
  }
  return tokens;
}

void PrintTo(const Token& token, std::ostream* out) {
  *out << ::testing::PrintToString(token.text) << " on line " << token.line;
}

TEST(TokenReaderOracleTest, AgreesWithThePlainReader) {
  std::vector<std::string> inputs = FuzzInputs("definition_file_fuzzer", 1);
  const std::vector<std::string> references = FuzzInputs("reference_file_fuzzer", 2);
  inputs.insert(inputs.end(), references.begin(), references.end());
  ASSERT_FALSE(inputs.empty()) << "no fuzz corpus found";
  for (const std::string& extra :
       {std::string(""), std::string(" \t\n\v\f\r"), std::string("a"), std::string("a\n\nb\r\nc"),
        std::string(20, 'x') + "\n" + std::string(17, ' ') + "y",
        std::string("\x01\x7F\x80\xFF ") + std::string(33, '\x08') + "\n\x0E"}) {
    inputs.push_back(extra);
  }
  for (const std::string& input : inputs) {
    for (const Reading& reading : Readings()) {
      // Spaces in front move the first block's end and keep the lines.
      const std::string text =
          std::string(reading.lead, ' ') + input + (reading.tail ? std::string(70, ' ') : "");
      const ReadLimits limits{reading.longest_piece, ReadLimits::kDefaultLargestFile};
      const auto source = SourceOf(text, reading);
      const auto expected_source = SourceOf(text, reading);
      TokenReader reader(*source, limits);
      test::PlainTokenReader expected_reader(*expected_source, limits);
      SCOPED_TRACE(Describe(input, reading));
      ASSERT_EQ(AllTokens(reader), AllTokens(expected_reader));
      ASSERT_EQ(reader.failed(), expected_reader.failed());
      ASSERT_EQ(reader.passed(), expected_reader.passed());
    }
  }
}

}  // namespace
}  // namespace halvecote
