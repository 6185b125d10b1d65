#include "platform/text_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "test_util.hpp"

namespace halvecote {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TextOutputTest, KeepsEverythingWithoutAFile) {
  TextOutput out;
  out.Write("Unknown Record: ");
  out.Write("");
  out.Write("Name\n");
  EXPECT_TRUE(out.Flush());
  out.Write("second\n");
  EXPECT_EQ(out.text(), "Unknown Record: Name\nsecond\n");
}

// Pieces of every size, crossing the buffer's flush point many times, arrive whole and in order.
TEST(TextOutputTest, WritesEveryByteToAFileInOrder) {
  const test::ScopedTempDir folder;
  const std::string path = folder.Stage("out.txt", "");
  const int file = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(file, 0);
  std::string expected;
  {
    TextOutput out(file);
    for (int i = 0; i < 20000; ++i) {
      const std::string piece =
          std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
      out.Write(piece);
      expected += piece;
    }
    out.Write(std::string(std::size_t{200} * 1024, 'y'));  // a piece larger than the buffer
    expected.append(std::size_t{200} * 1024, 'y');
    EXPECT_TRUE(out.Flush());
  }
  close(file);
  const std::string written = ReadWhole(path);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

// Text that cannot be written is reported, once, and later writes neither block nor loop.
TEST(TextOutputTest, ReportsAFileThatCannotBeWritten) {
  const test::ScopedTempDir folder;
  const std::string path = folder.Stage("read-only.txt", "");
  const int file = open(path.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  {
    TextOutput out(file);
    EXPECT_EQ(out.error(), 0);
    out.Write("lost\n");
    EXPECT_FALSE(out.Flush());
    // The reason is kept for the diagnostic.
    EXPECT_EQ(out.error(), EBADF);
    out.Write(std::string(std::size_t{100} * 1024, 'z'));
    EXPECT_FALSE(out.Flush());
    EXPECT_EQ(out.error(), EBADF);
    EXPECT_TRUE(out.text().empty());
  }
  close(file);
  EXPECT_EQ(ReadWhole(path), "");
}

}  // namespace
}  // namespace halvecote
