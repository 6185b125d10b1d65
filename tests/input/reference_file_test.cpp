#include "input/reference_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";

void ExpectReferences(const ReferenceVersions& actual, const ReferenceVersions& expected) {
  EXPECT_EQ(actual.engine_ver, expected.engine_ver);
  EXPECT_EQ(actual.product_ver, expected.product_ver);
  EXPECT_EQ(actual.signature_ver, expected.signature_ver);
  EXPECT_EQ(actual.nis_engine_ver, expected.nis_engine_ver);
}

TEST(LoadReferenceVersions, FillsOnlyWhatTheCommandLineLeftEmpty) {
  const std::string three_keys =
      std::string(kMark) + "EngineVersion 1.1\r\nPlatformVersion 2.2\r\nVersion 3.3\r\n";
  struct Case {
    const char* label;
    ReferenceVersions given;
    std::string file;
    ReferenceVersions expected;
    std::string messages;
  };
  const Case cases[] = {
      {"nothing given", {}, three_keys, {"1.1", "2.2", "3.3", "1.1"}, ""},
      {"engine given: the second engine stays empty",
       {"9", "", "", ""},
       three_keys,
       {"9", "2.2", "3.3", ""},
       ""},
      {"second engine given: the file's engine replaces it",
       {"", "", "", "8"},
       three_keys,
       {"1.1", "2.2", "3.3", "1.1"},
       ""},
      {"all given", {"9", "8", "7", "6"}, three_keys, {"9", "8", "7", "6"}, ""},
      {"a repeated key keeps its first value",
       {},
       std::string(kMark) + "Version 3.3 Version 4.4",
       {"", "", "3.3", ""},
       ""},
      {"unknown keys and keys in another case",
       {},
       std::string(kMark) + "Colour red engineversion 1 EngineVersion 1.1",
       {"1.1", "", "", "1.1"},
       "Invalid Attribute Name: Colour\nInvalid Attribute Name: engineversion\n"},
      // Without the mark, the first key is read whole.
      {"no mark", {}, "EngineVersion 1.1", {"1.1", "", "", "1.1"}, ""},
      {"a last key without a value",
       {},
       std::string(kMark) + "Version 3.3\nPlatformVersion",
       {"", "", "3.3", ""},
       "Missing Value: PlatformVersion\n"},
      {"a lone unknown key", {}, "Nonsense", {}, "Missing Value: Nonsense\n"},
      {"empty", {}, "", {}, ""},
      {"long tokens",
       {},
       "Version " + std::string(500, '5'),
       {"", "", std::string(500, '5'), ""},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MessageLog messages;
    ReferenceVersions references = c.given;
    test::TextSource in(c.file);
    EXPECT_TRUE(LoadReferenceVersions(in, references, messages));
    ExpectReferences(references, c.expected);
    EXPECT_EQ(test::Joined(messages), c.messages);
  }
}

// Pairs read before a failure are dropped: the references stay as the command line set them.
// Those read whole still give their messages; a key or value that the break cuts short gives
// none, not even as a missing value.
TEST(LoadReferenceVersions, ChangesNothingWhenReadingBreaksOff) {
  const std::string text = std::string(kMark) + "EngineVersion 1.1\nColour red\nVersion 3.3\n";
  const std::string colour = "Invalid Attribute Name: Colour\n";
  struct Case {
    std::size_t fail_after;
    std::string messages;
  };
  const Case cases[] = {
      {0, ""},
      {21, ""},      // after the first pair
      {31, ""},      // right after Colour's value, which may go on
      {32, colour},  // after the unknown pair
      {39, colour},  // right after the last key, which may go on
      {40, colour},  // after the last key, before its value
      {text.size(), colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failing after " + std::to_string(c.fail_after) + " bytes");
    ReferenceVersions references{"", "2", "", "4"};
    test::FailingSource in(text, c.fail_after);
    MessageLog messages;
    EXPECT_FALSE(LoadReferenceVersions(in, references, messages));
    ExpectReferences(references, {"", "2", "", "4"});
    EXPECT_EQ(test::Joined(messages), c.messages);
  }
}

}  // namespace
}  // namespace halvecote
