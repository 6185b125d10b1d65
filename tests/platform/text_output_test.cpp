#include "platform/text_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace halvecote {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records every piece handed on, and fails with ENOSPC from the `fails_from`th piece on.
class RecordingOutput final : public TextOutput {
 public:
  explicit RecordingOutput(std::size_t fails_from) : fails_from_(fails_from) {}

  std::vector<std::size_t> attempts;  // the length of each piece handed on
  std::string delivered;              // the pieces taken, in order

 private:
  int Deliver(std::string_view text) override {
    attempts.push_back(text.size());
    if (attempts.size() > fails_from_) {
      return ENOSPC;
    }
    delivered.append(text);
    return 0;
  }

  std::size_t fails_from_;
};

// Text is gathered and handed on in pieces of at least 64 KiB, or whatever is left at a
// flush; once a piece fails, nothing more is handed on.
TEST(TextOutputTest, HandsTextOnInLargePieces) {
  constexpr std::size_t kNever = std::string::npos;
  const std::string kilobyte(1000, 'k');
  const std::string sixty_four(std::size_t{64} * 1024, 's');
  const std::string seventy(std::size_t{70} * 1024, 'v');
  const std::string large(std::size_t{200} * 1024, 'l');
  struct Case {
    const char* label;
    std::vector<std::string> pieces;  // written, then flushed
    std::size_t fails_from;
    std::vector<std::size_t> attempts;
    int error;
  };
  const Case cases[] = {
      {"short pieces wait for the flush and go as one",
       {"Unknown Record: ", "", "Name\n", "second\n"},
       kNever,
       {28},
       0},
      {"nothing written: nothing handed on", {}, kNever, {}, 0},
      {"64 KiB go as soon as they are written", {sixty_four}, kNever, {65536}, 0},
      {"pieces gathered past 64 KiB go together, the rest at the flush",
       std::vector<std::string>(70, kilobyte),
       kNever,
       {66000, 4000},
       0},
      {"a piece larger than the buffer goes whole", {"ab", large}, kNever, {204802}, 0},
      {"after a piece fails nothing more is tried", {seventy, "more\n"}, 0, {71680}, ENOSPC},
      {"a later failure keeps what went before",
       {seventy, seventy, "x"},
       1,
       {71680, 71680},
       ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingOutput out(c.fails_from);
    std::string written;
    for (const std::string& piece : c.pieces) {
      out.Write(piece);
      written += piece;
    }
    EXPECT_EQ(out.Flush(), c.error == 0);
    EXPECT_EQ(out.error(), c.error);
    EXPECT_EQ(out.attempts, c.attempts);
    std::size_t taken = 0;
    for (std::size_t i = 0; i < c.attempts.size() && i < c.fails_from; ++i) {
      taken += c.attempts[i];
    }
    EXPECT_TRUE(out.delivered == written.substr(0, taken));
  }
}

// Pieces of every size, crossing the buffer's flush point many times, arrive whole and in
// order; what is left when the output goes away is written too.
TEST(TextOutputTest, WritesEveryByteToAFileInOrder) {
  const test::ScopedTempDir folder;
  const std::string path = folder.Stage("out.txt", "");
  const int file = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(file, 0);
  std::string expected;
  {
    FileOutput out(file);
    for (int i = 0; i < 20000; ++i) {
      const std::string piece =
          std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
      out.Write(piece);
      expected += piece;
    }
    out.Write(std::string(std::size_t{200} * 1024, 'y'));  // a piece larger than the buffer
    expected.append(std::size_t{200} * 1024, 'y');
    EXPECT_TRUE(out.Flush());
    out.WriteLine("last ", "line");
    expected += "last line\n";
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
    FileOutput out(file);
    EXPECT_EQ(out.error(), 0);
    out.Write("lost\n");
    EXPECT_FALSE(out.Flush());
    // The reason is kept for the diagnostic.
    EXPECT_EQ(out.error(), EBADF);
    out.Write(std::string(std::size_t{100} * 1024, 'z'));
    EXPECT_FALSE(out.Flush());
    EXPECT_EQ(out.error(), EBADF);
  }
  close(file);
  EXPECT_EQ(ReadWhole(path), "");
}

}  // namespace
}  // namespace halvecote
