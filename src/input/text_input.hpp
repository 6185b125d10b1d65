// Pieces shared by the readers of the three input files: the encodings that Windows tools
// write text files in, and the two ways the files are cut up.
//
// Every file is read in binary mode: line ends are handled here, identically on every
// platform, and a ^Z byte is data rather than the end of a Windows text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/unicode.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// The byte order marks a text file may begin with. Editors put the UTF-8 one there; Windows
// PowerShell writes UTF-16 little endian with its mark when output is redirected to a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The bytes read from a source in one go.
inline constexpr std::size_t kReadBlockSize = std::size_t{64} * 1024;

// What a reader takes of one file. A piece is what a reader must hold whole to make sense of
// it: a line of the status file, a token of the others; the text of UTF-16 files is measured
// as converted. The longest piece bounds memory, the largest file (its bytes as stored) bounds
// time, so that a device or a FIFO that never ends ends the reading. Values of any realistic
// length fit well within both; tests and fuzzers make them small to reach their edges.
struct ReadLimits {
  static constexpr std::size_t kDefaultLongestPiece = std::size_t{1} << 20;     // 1 MiB
  static constexpr std::uint64_t kDefaultLargestFile = std::uint64_t{1} << 30;  // 1 GiB

  std::size_t longest_piece = kDefaultLongestPiece;
  std::uint64_t largest_file = kDefaultLargestFile;
};

// The limit a reading went past, after which it read no more.
enum class PassedLimit { kNone, kPiece, kFile };

// Why a file past a limit was not used, for a diagnostic or a report: "a line longer than
// 1 MiB" (`piece` naming what a piece of the file is), or "larger than 1 GiB". Sizes are
// given in the largest binary unit that divides them, else in bytes.
std::string PassedLimitText(PassedLimit passed, const ReadLimits& limits, std::string_view piece);

// A source read in blocks into one buffer that keeps the text not yet consumed, so a reader
// can take a piece as long as its limits allow while memory stays flat. Reading in blocks,
// rather than a byte or a token at a time, is what keeps the readers cheap on large files.
//
// The text is UTF-8, or bytes that are no text at all, which pass as they stand. A source
// that begins with a UTF-16 mark (either byte order) is UTF-16: the mark goes and the rest is
// converted to UTF-8 a block at a time, an unpaired surrogate or an odd last byte becoming
// U+FFFD. After that, a UTF-8 byte order mark at the very start of the text is skipped.
//
// A source of more bytes than the limits' largest file, or known to be that large before it
// is read, reads as ended once it passes that size, and passed() says so.
class BlockInput {
 public:
  explicit BlockInput(ByteSource& source, const ReadLimits& limits = {});

  // Bytes that may be read past the end of Pending(), once anything was read, so that a
  // reader can look at whole blocks of it: they hold no text, and a reader masks them off.
  static constexpr std::size_t kPadding = 64;

  // The text read but not consumed; valid until the next call to ReadMore.
  std::string_view Pending() const { return {buffer_.get() + begin_, size_ - begin_}; }
  void Consume(std::size_t count) { begin_ += count; }
  // Appends the next block to the pending bytes; false when nothing was left to read (or
  // when reading failed: failed()).
  bool ReadMore();
  bool failed() const { return source_.failed(); }
  const ReadLimits& limits() const { return limits_; }
  // Which limit the reading went past: the file's by ReadMore, a piece's as its reader marks.
  PassedLimit passed() const { return passed_; }
  void MarkPieceTooLong() {
    passed_ = PassedLimit::kPiece;
    at_end_ = true;
  }

 private:
  // Marks the file too large, once the bytes read from the source pass its limit.
  void CountRead(std::size_t got);
  // What the first read asks for: a regular file shorter than a block, as the source last
  // saw its size, is read in one read of that size, into a buffer of that size. A run reads
  // three small files, and the pages of a buffer of two blocks each cost it more than their
  // reading; other sources, and files whose size was never asked, read blocks.
  std::size_t FirstReadSize() const;
  // Makes room for `count` more bytes after the text, and kPadding after those.
  void Reserve(std::size_t count);
  // Sets the kPadding bytes after the text, once the text grew into bytes never written.
  void Pad() {
    if (buffer_) {
      std::memset(buffer_.get() + size_, 0, kPadding);
    }
  }
  // Reads the next block of a UTF-16 source and appends its text.
  void DecodeBlock();
  // Decodes `raw`, and at the end of the input what the decoder still holds, into the buffer
  // from offset `at` on.
  void AppendDecoded(std::string_view raw, std::size_t at);
  // Called on the first block: a UTF-16 mark there turns the block and all that follows into
  // converted text.
  void DetectUtf16();

  ByteSource& source_;
  ReadLimits limits_;
  std::uint64_t bytes_read_ = 0;  // from the source, before any conversion
  PassedLimit passed_ = PassedLimit::kNone;
  // Text [0, size_), consumed up to begin_. Allocated without zeroing, since each read
  // overwrites what it uses; grown only for a piece longer than a block.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t begin_ = 0;
  bool at_end_ = false;
  bool at_start_ = true;  // the byte order marks are still to be looked for
  // Set for a UTF-16 source, with the block of its bytes and their text that it works through.
  std::optional<Utf16Decoder> decoder_;
  std::unique_ptr<char[]> raw_;
  std::string decoded_;
};

// Whitespace-separated tokens of the text of a source (see BlockInput), as the C library's
// "%s" reads them (space, \t, \n, \v, \f and \r separate; line breaks mean nothing more).
// A token longer than the limits' longest piece ends the reading, as a file too large does:
// passed() then says which.
class TokenReader {
 public:
  explicit TokenReader(ByteSource& source, const ReadLimits& limits = {});

  // The next token, or false at the end of the input (or when reading failed: failed(); or
  // past a limit: passed()).
  bool Next(std::string& token);
  bool failed() const { return input_.failed(); }
  PassedLimit passed() const { return input_.passed(); }
  // The line the last token stands on, from 1: one more than the line feeds before it.
  std::size_t line() const { return line_; }

 private:
  BlockInput input_;
  std::size_t line_ = 1;
};

// One line of a line-oriented file.
struct TextLine {
  std::string_view text;  // without its line end; valid until the next call to Next
  std::size_t length;     // bytes of text plus 1 for a line feed that ended it
};

// Lines of the text of a source (see BlockInput); only a single line is held whole, however
// long. A line ends at a line feed or at the end of the input; one carriage return directly
// before that end is dropped and not counted. Byte order marks are not counted either. A line
// whose length, so counted, passes the limits' longest piece ends the reading, as a file too
// large does: passed() then says which, and the line is not given.
class LineReader {
 public:
  explicit LineReader(ByteSource& source, const ReadLimits& limits = {});

  // The next line, or false at the end of the input (or when reading failed: the source's
  // failed(); or past a limit: passed()). Reading moves the buffer, which ends every earlier
  // line's text.
  bool Next(TextLine& line) { return NextInBuffer(line) || NextAfterReading(line); }
  // The next line when it lies whole in the bytes already read, else false, without reading:
  // the text of earlier lines stays valid. A caller that keeps earlier lines' text can save
  // it before it calls Next. Nearly every line comes this way, so it is inline.
  bool NextInBuffer(TextLine& line) {
    const std::string_view pending = input_.Pending();
    const auto* feed =
        pending.empty()
            ? nullptr
            : static_cast<const char*>(std::memchr(pending.data(), '\n', pending.size()));
    if (feed == nullptr) {
      return false;
    }
    const std::string_view text = WithoutCarriageReturn({pending.data(), feed});
    // Its length counts the line feed.
    if (text.size() >= input_.limits().longest_piece) {
      input_.MarkPieceTooLong();
      return false;
    }
    input_.Consume(feed + 1 - pending.data());
    line.text = text;
    line.length = text.size() + 1;
    return true;
  }
  PassedLimit passed() const { return input_.passed(); }

  // For a reader that cuts many lines in one look at the bytes: the text read and not yet
  // given as lines, followed by BlockInput::kPadding readable bytes; valid until Next. The
  // reader takes whole lines of it with Skip, by the rules of Next, and stops at a line too
  // long for the limits with MarkLineTooLong, which ends the reading as Next would.
  std::string_view Buffered() const { return input_.Pending(); }
  void Skip(std::size_t count) { input_.Consume(count); }
  void MarkLineTooLong() { input_.MarkPieceTooLong(); }
  const ReadLimits& limits() const { return input_.limits(); }

 private:
  // Next for a line that goes past the bytes read so far, or the last line: reads on.
  bool NextAfterReading(TextLine& line);
  static std::string_view WithoutCarriageReturn(std::string_view text) {
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    return text;
  }

  BlockInput input_;
};

}  // namespace halvecote
