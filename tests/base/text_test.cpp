#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace halvecote {
namespace {

// Each pair of texts with what the three comparisons say of it: the case of ASCII letters
// aside, a prefix, and a slip of at most two edits.
TEST(Text, ComparesAsAPersonReadsTheWords) {
  struct Case {
    const char* text;
    const char* word;
    bool equal;
    bool starts;
    bool within_two;
  };
  const Case cases[] = {
      {"EngineVer", "EngineVer", true, true, true},
      {"enginever", "EngineVer", true, true, true},
      {"ENGINEVER", "EngineVer", true, true, true},
      {"EngineVersion", "EngineVer", false, true, false},
      {"EngineVe", "EngineVer", false, false, true},
      {"EngineVr", "EngineVer", false, false, true},
      {"EngineVr", "enginever", false, false, true},
      {"EngnVr", "EngineVer", false, false, false},
      {"EnginVerr", "EngineVer", false, false, true},
      {"SignaturVer", "SignatureVer", false, false, true},
      {"", "", true, true, true},
      {"", "ab", false, false, true},
      {"", "abc", false, false, false},
      {"Ver", "EngineVer", false, false, false},
      // Only ASCII letters fold: '[' is no '{', and bytes beyond ASCII compare exactly.
      {"[", "{", false, false, true},
      {"\xC3\x89", "\xC3\xA9", false, false, true},
      {"INT", "int", true, true, true},
      {"D_T", "d_t", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' against '" + c.word + "'");
    EXPECT_EQ(EqualIgnoringCase(c.text, c.word), c.equal);
    EXPECT_EQ(StartsWithIgnoringCase(c.text, c.word), c.starts);
    EXPECT_EQ(WithinTwoEdits(c.text, c.word), c.within_two);
  }
}

}  // namespace
}  // namespace halvecote
