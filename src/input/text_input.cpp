#include "input/text_input.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "input/byte_masks.hpp"

namespace halvecote {

namespace {

// Offset of the first byte from `from` that is whitespace (as IsSpace says) when `space`, or
// that is not, or npos; the line feeds before it are added to `line_feeds` when given. Line
// feeds can only lie in the whitespace between tokens, so that is where they are counted, in
// the same look at the bytes. Tokens and the gaps between them are short: 16 bytes at a time.
std::size_t FindSpace(std::string_view text, std::size_t from, bool space,
                      std::size_t* line_feeds = nullptr) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  for (std::size_t at = from; at < size; at += 16) {
    const TokenMasks masks = TokenMasks16(data + at);
    const std::size_t count = std::min<std::size_t>(size - at, 16);
    const std::uint32_t in_text = (std::uint32_t{1} << count) - 1;
    const std::uint32_t found = (space ? masks.space : ~masks.space) & in_text;
    const std::uint32_t before = found == 0 ? in_text : (found & -found) - 1;
    // Most gaps hold no line feed, and a count of bits is a dozen instructions on a processor
    // without an instruction for it.
    if (const std::uint32_t feeds = masks.line_feed & before; line_feeds != nullptr && feeds != 0) {
      *line_feeds += static_cast<std::size_t>(std::popcount(feeds));
    }
    if (found != 0) {
      return at + static_cast<std::size_t>(std::countr_zero(found));
    }
  }
  return std::string_view::npos;
}

// "1 MiB", "64 KiB" or "100 bytes".
std::string SizeText(std::uint64_t bytes) {
  constexpr std::string_view kUnits[] = {"GiB", "MiB", "KiB"};
  constexpr int kUnitShifts[] = {30, 20, 10};
  for (std::size_t i = 0; i < std::size(kUnits); ++i) {
    const std::uint64_t unit = std::uint64_t{1} << kUnitShifts[i];
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes / unit).append(" ").append(kUnits[i]);
    }
  }
  return std::to_string(bytes).append(bytes == 1 ? " byte" : " bytes");
}

}  // namespace

std::string PassedLimitText(PassedLimit passed, const ReadLimits& limits, std::string_view piece) {
  switch (passed) {
    case PassedLimit::kNone:
      break;
    case PassedLimit::kPiece:
      return std::string("a ")
          .append(piece)
          .append(" longer than ")
          .append(SizeText(limits.longest_piece));
    case PassedLimit::kFile:
      return "larger than " + SizeText(limits.largest_file);
  }
  return {};
}

BlockInput::BlockInput(ByteSource& source, const ReadLimits& limits)
    : source_(source), limits_(limits) {}

void BlockInput::CountRead(std::size_t got) {
  bytes_read_ += got;
  if (bytes_read_ > limits_.largest_file) {
    passed_ = PassedLimit::kFile;
    at_end_ = true;
  }
}

std::size_t BlockInput::FirstReadSize() const {
  // One byte more than the file holds: a read that fills it all shows that the file grew.
  if (const std::optional<std::int64_t> size = source_.known_size();
      size && *size >= 0 && static_cast<std::uint64_t>(*size) < kReadBlockSize) {
    return static_cast<std::size_t>(*size) + 1;
  }
  return kReadBlockSize;
}

void BlockInput::Reserve(std::size_t count) {
  if (capacity_ - size_ >= count) {
    return;
  }
  // Room for a block after a pending piece of up to a block: only longer pieces grow it. A
  // read of less than a block (a small file's one read) gets just the room it asks for.
  const std::size_t slack = count < kReadBlockSize ? 0 : kReadBlockSize;
  const std::size_t capacity = std::max(2 * capacity_, size_ + count + slack);
  auto larger = std::make_unique_for_overwrite<char[]>(capacity + kPadding);
  if (size_ > 0) {
    std::memcpy(larger.get(), buffer_.get(), size_);
  }
  buffer_ = std::move(larger);
  capacity_ = capacity;
}

void BlockInput::AppendDecoded(std::string_view raw, std::size_t at) {
  decoded_.clear();
  decoder_->Decode(raw, decoded_);
  if (at_end_) {
    decoder_->Finish(decoded_);
  }
  // `raw` may lie in the buffer itself: it is decoded before the buffer changes.
  size_ = at;
  Reserve(decoded_.size());
  if (!decoded_.empty()) {
    std::memcpy(buffer_.get() + size_, decoded_.data(), decoded_.size());
    size_ += decoded_.size();
  }
  Pad();
}

void BlockInput::DecodeBlock() {
  if (!raw_) {
    raw_ = std::make_unique_for_overwrite<char[]>(kReadBlockSize);
  }
  const std::size_t got = source_.Read(raw_.get(), kReadBlockSize);
  at_end_ = got < kReadBlockSize;
  CountRead(got);
  if (passed_ != PassedLimit::kNone) {
    return;
  }
  AppendDecoded({raw_.get(), got}, size_);
}

void BlockInput::DetectUtf16() {
  const std::string_view first = Pending();
  const bool little = first.starts_with(kUtf16LittleEndianMark);
  if (!little && !first.starts_with(kUtf16BigEndianMark)) {
    return;
  }
  decoder_.emplace(!little);
  // The block read so far is raw UTF-16: it is decoded in place of itself.
  AppendDecoded(first.substr(kUtf16LittleEndianMark.size()), 0);
}

bool BlockInput::ReadMore() {
  if (at_end_) {
    return false;
  }
  // A file known to be too large is not read at all: however it begins, it is not used.
  if (const std::optional<std::int64_t> size = source_.known_size();
      at_start_ && size && *size >= 0 && static_cast<std::uint64_t>(*size) > limits_.largest_file) {
    passed_ = PassedLimit::kFile;
    at_end_ = true;
    return false;
  }
  // Move the pending text to the front, so the buffer holds at most one piece and a block.
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, size_ - begin_);
    size_ -= begin_;
    begin_ = 0;
  }
  const std::size_t before = size_;
  if (decoder_) {
    DecodeBlock();
  } else {
    // A failing read (a folder in place of the file) reads nothing and marks the source.
    const std::size_t wanted = at_start_ ? FirstReadSize() : kReadBlockSize;
    Reserve(wanted);
    const std::size_t got = source_.Read(buffer_.get() + size_, wanted);
    size_ += got;
    Pad();
    at_end_ = got < wanted;
    CountRead(got);
    // A source hands over whole blocks until its end, so the first one holds any mark.
    if (at_start_ && passed_ == PassedLimit::kNone) {
      DetectUtf16();
    }
  }
  if (passed_ != PassedLimit::kNone) {
    return false;
  }
  if (at_start_) {
    at_start_ = false;
    if (Pending().starts_with(kByteOrderMark)) {
      Consume(kByteOrderMark.size());
    }
  }
  return size_ > before;
}

TokenReader::TokenReader(ByteSource& source, const ReadLimits& limits) : input_(source, limits) {}

bool TokenReader::Next(std::string& token) {
  std::size_t start = FindSpace(input_.Pending(), 0, false, &line_);
  while (start == std::string_view::npos) {
    input_.Consume(input_.Pending().size());
    if (!input_.ReadMore()) {
      return false;
    }
    start = FindSpace(input_.Pending(), 0, false, &line_);
  }
  input_.Consume(start);
  // ReadMore may move the pending bytes, so every view of them is taken after it.
  const std::size_t longest = input_.limits().longest_piece;
  std::size_t end = FindSpace(input_.Pending(), 0, true);
  // Only the pending bytes since the token began are held, so a token that never ends stops
  // growing them once it is known to be too long.
  while (end == std::string_view::npos && input_.Pending().size() <= longest) {
    const std::size_t scanned = input_.Pending().size();
    if (!input_.ReadMore()) {
      // A token cut short by a failing read, or where the file passed its limit, is no token.
      if (input_.failed() || input_.passed() != PassedLimit::kNone) {
        return false;
      }
      end = scanned;
      break;
    }
    end = FindSpace(input_.Pending(), scanned, true);
  }
  if (end == std::string_view::npos || end > longest) {
    input_.MarkPieceTooLong();
    return false;
  }
  token.assign(input_.Pending().substr(0, end));
  input_.Consume(end);
  return true;
}

LineReader::LineReader(ByteSource& source, const ReadLimits& limits) : input_(source, limits) {}

bool LineReader::NextAfterReading(TextLine& line) {
  if (input_.passed() != PassedLimit::kNone) {
    return false;
  }
  const std::size_t longest = input_.limits().longest_piece;
  // ReadMore may move the pending bytes, so every view of them is taken after it. Pending
  // bytes without a line feed are a line of at least their number less a carriage return that
  // may be dropped: past that, the line is too long whatever follows, and no more is held.
  std::size_t feed = std::string_view::npos;
  while (feed == std::string_view::npos) {
    const std::size_t scanned = input_.Pending().size();
    if (scanned > 0 && scanned - 1 > longest) {
      input_.MarkPieceTooLong();
      return false;
    }
    if (!input_.ReadMore()) {
      break;
    }
    feed = input_.Pending().find('\n', scanned);
  }
  if (input_.passed() != PassedLimit::kNone) {
    return false;
  }
  const std::string_view pending = input_.Pending();
  const bool feed_found = feed != std::string_view::npos;
  // Without a line feed, what is left is a last line, unless nothing is.
  if (!feed_found && pending.empty()) {
    return false;
  }
  const std::size_t end = feed_found ? feed : pending.size();
  const std::string_view text = WithoutCarriageReturn(pending.substr(0, end));
  const std::size_t length = text.size() + (feed_found ? 1 : 0);
  if (length > longest) {
    input_.MarkPieceTooLong();
    return false;
  }
  input_.Consume(feed_found ? end + 1 : end);
  line.text = text;
  line.length = length;
  return true;
}

}  // namespace halvecote
