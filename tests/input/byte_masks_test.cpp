// The vector code that finds a block's cuts against the same masks made a byte at a time.
#include "input/byte_masks.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace halvecote {
namespace {

// Blocks of 64 bytes: each byte the masks look for, at either end and all over, next to the
// bytes that differ from them in one bit or in the sign, and random bytes.
std::vector<std::string> Blocks() {
  std::vector<std::string> blocks = {
      std::string(64, ' '),
      std::string(64, '\n'),
      std::string(64, 'x'),
      std::string(64, '\0'),
      std::string(64, '\xA0'),  // a space with the top bit set
      std::string(64, '\x8A'),
      " " + std::string(62, 'x') + "\n",
      "\n" + std::string(62, 'x') + " ",
      std::string(31, 'x') + " \n" + std::string(31, 'x'),
      std::string(15, 'x') + " " + std::string(15, 'x') + "\n" + std::string(32, '!'),
  };
  std::mt19937 random(64);
  const std::string alphabet = " \n\r\t:!*\x0B\xA0\x8A\xFFx";
  for (int round = 0; round < 200; ++round) {
    std::string block(64, ' ');
    for (char& byte : block) {
      byte = round % 2 == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    }
    blocks.push_back(block);
  }
  return blocks;
}

TEST(ByteMasksTest, VectorMasksAgreeWithTheByteLoop) {
  for (const std::string& block : Blocks()) {
    SCOPED_TRACE(::testing::PrintToString(block));
    const SpaceMasks expected = SpaceMasks64ByBytes(block.data());
    const SpaceMasks masks = SpaceMasks64(block.data());
    EXPECT_EQ(masks.space, expected.space);
    EXPECT_EQ(masks.line_feed, expected.line_feed);
#if defined(HALVECOTE_WIDE_MASKS)
    if (HasWideMasks()) {
      const SpaceMasks wide = SpaceMasks64Wide(block.data());
      EXPECT_EQ(wide.space, expected.space);
      EXPECT_EQ(wide.line_feed, expected.line_feed);
    }
#endif
  }
}

}  // namespace
}  // namespace halvecote
