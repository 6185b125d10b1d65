#include "input/reference_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "check/compliance_check.hpp"
#include "input/text_input.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";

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
    TextOutput messages;
    ComplianceCheck check(messages);
    check.references = c.given;
    ByteSource in = ByteSource::FromText(c.file);
    check.LoadReferenceVersions(in);
    EXPECT_EQ(check.references.EngineVer, c.expected.EngineVer);
    EXPECT_EQ(check.references.ProductVer, c.expected.ProductVer);
    EXPECT_EQ(check.references.SignatureVer, c.expected.SignatureVer);
    EXPECT_EQ(check.references.NISEngineVer, c.expected.NISEngineVer);
    EXPECT_EQ(messages.text(), c.messages);
  }
}

TEST(LoadReferenceVersions, ReportsAFileThatCannotBeRead) {
  testing::ScopedTempDir dir;
  for (const std::string& path : {dir.path() + "/missing.cfg", dir.path()}) {
    SCOPED_TRACE(path);
    TextOutput messages;
    ComplianceCheck check(messages);
    check.references.EngineVer = "5";
    check.reference_path = path;
    check.LoadReferenceVersions();
    EXPECT_EQ(messages.text(), "Error Reading Brenmoor.cfg\n");
    EXPECT_EQ(check.references.EngineVer, "5");
  }
}

}  // namespace
}  // namespace halvecote
