// Pieces shared by the readers of the three input files: the byte order mark that Windows
// editors put at the start of a text file, and the two ways the files are cut up.
//
// Every file is read in binary mode: line ends are handled here, identically on every
// platform, and a ^Z byte is data rather than the end of a Windows text file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_source.hpp"

namespace halvecote {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A source read in blocks into one buffer that keeps the bytes not yet consumed, so a reader
// can take a piece of any length while memory stays flat. A byte order mark at the very start
// of the source is skipped. Reading in blocks, rather than a byte or a token at a time, is what
// keeps the readers cheap on large files.
class BlockInput {
 public:
  explicit BlockInput(ByteSource& source);

  // The bytes read but not consumed; valid until the next call to ReadMore.
  std::string_view Pending() const { return {buffer_.get() + begin_, size_ - begin_}; }
  void Consume(std::size_t count) { begin_ += count; }
  // Appends the next block to the pending bytes; false when nothing was left to read (or
  // when reading failed: failed()).
  bool ReadMore();
  bool failed() const { return source_.failed(); }

 private:
  ByteSource& source_;
  // Input bytes [0, size_), consumed up to begin_. Allocated without zeroing, since each read
  // overwrites what it uses; grown only for a piece longer than a block.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t begin_ = 0;
  bool at_end_ = false;
  bool at_start_ = true;  // the byte order mark is still to be looked for
};

// Whitespace-separated tokens of a source, as the C library's "%s" reads them (space, \t,
// \n, \v, \f and \r separate; line breaks mean nothing more). A byte order mark at the very
// start of the source is skipped. Tokens have any length.
class TokenReader {
 public:
  explicit TokenReader(ByteSource& source);

  // The next token, or false at the end of the input (or when reading failed: failed()).
  bool Next(std::string& token);
  bool failed() const { return input_.failed(); }

 private:
  BlockInput input_;
};

// One line of a line-oriented file.
struct TextLine {
  std::string_view text;  // without its line end; valid until the next call to Next
  std::size_t length;     // bytes of text plus 1 for a line feed that ended it
};

// Lines of a source; only a single line is held whole, however long. A line ends at a line
// feed or at the end of the input; one carriage return directly before that end is dropped
// and not counted. A byte order mark at the very start is skipped and not counted either.
class LineReader {
 public:
  explicit LineReader(ByteSource& source);

  // The next line, or false at the end of the input (or when reading failed: failed()).
  bool Next(TextLine& line);

 private:
  BlockInput input_;
};

}  // namespace halvecote
