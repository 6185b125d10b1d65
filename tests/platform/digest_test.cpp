#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "test_util.hpp"

namespace halvecote {
namespace {

std::optional<std::string> DigestInPieces(std::string_view bytes, std::size_t piece) {
  Sha256 digest;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    digest.Update(bytes.substr(at, piece));
  }
  const std::optional<Sha256Digest> result = digest.Finish();
  return result ? std::optional(HexText(*result)) : std::nullopt;
}

// Every byte value, so that no byte is taken for a character of a text.
std::string AllBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  }
  return bytes;
}

// The digest of what sha256sum reads from a file of the same bytes, however the bytes are
// handed over: the lengths around a 64-byte block's padding are where a digest goes wrong.
TEST(Sha256, GivesWhatSha256sumGivesInAnyPieces) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"a short text", "abc"},
      {"55 bytes, the most one block pads", std::string(55, 'x')},
      {"56 bytes, a second block for the length", std::string(56, 'x')},
      {"63 bytes", std::string(63, 'y')},
      {"one block", std::string(64, 'z')},
      {"a block and a byte", std::string(65, 'z')},
      {"every byte value, NUL and line ends among them", AllBytes(256)},
      {"a policy file's size", AllBytes(std::size_t{200} * 1024 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string expected = test::Sha256sum(c.bytes);
    for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{7},
                                    std::size_t{64}, std::size_t{65536}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(DigestInPieces(c.bytes, piece), expected);
    }
  }
}

TEST(HexText, WritesEachByteAsTwoLowerCaseDigits) {
  Sha256Digest digest{};
  digest[0] = 0x00;
  digest[1] = 0x0F;
  digest[2] = 0xA0;
  digest[31] = 0xFF;
  const std::string text = HexText(digest);
  EXPECT_EQ(text.size(), 64U);
  EXPECT_EQ(text.substr(0, 6), "000fa0");
  EXPECT_EQ(text.substr(62), "ff");
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
}

}  // namespace
}  // namespace halvecote
