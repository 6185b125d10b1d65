#include "input/text_input.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace halvecote {

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

}  // namespace

TokenReader::TokenReader(std::istream& in) : in_(in), at_start_(true) {}

bool TokenReader::Next(std::string& token) {
  if (at_start_) {
    at_start_ = false;
    // Only a mark that is the stream's first bytes is one; the token reader below would
    // otherwise skip whitespace in front of it first.
    if (in_.peek() == static_cast<unsigned char>(kByteOrderMark[0])) {
      if (!(in_ >> token)) {
        return false;
      }
      if (token.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) {
        return true;
      }
      token.erase(0, kByteOrderMark.size());
      if (!token.empty()) {
        return true;
      }
    }
  }
  return static_cast<bool>(in_ >> token);
}

LineReader::LineReader(std::istream& in) : in_(in) {}

bool LineReader::ReadBlock() {
  if (at_end_) {
    return false;
  }
  // Move the unfinished line to the front, so the buffer holds at most one line and a block.
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, size_ - begin_);
    size_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - size_ < kBlockSize) {
    // Room for a block after an unfinished line of up to a block: only longer lines grow it.
    const std::size_t capacity = std::max(2 * capacity_, size_ + 2 * kBlockSize);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) {
      std::memcpy(larger.get(), buffer_.get(), size_);
    }
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }
  in_.read(buffer_.get() + size_, static_cast<std::streamsize>(kBlockSize));
  const auto got = static_cast<std::size_t>(in_.gcount());
  size_ += got;
  if (got < kBlockSize) {
    at_end_ = true;
  }
  if (at_start_ && (size_ >= kByteOrderMark.size() || at_end_)) {
    at_start_ = false;
    if (std::string_view(buffer_.get(), size_).starts_with(kByteOrderMark)) {
      begin_ = scanned_ = kByteOrderMark.size();
    }
  }
  return got > 0;
}

bool LineReader::Next(TextLine& line) {
  std::size_t end = 0;
  bool feed_found = false;
  for (;;) {
    const void* feed =
        scanned_ < size_ ? std::memchr(buffer_.get() + scanned_, '\n', size_ - scanned_) : nullptr;
    if (feed != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.get());
      feed_found = true;
      break;
    }
    scanned_ = size_;
    if (!ReadBlock()) {
      // The end of the input: what is left is a last line without a line feed.
      if (begin_ == size_) {
        return false;
      }
      end = size_;
      break;
    }
  }
  const std::size_t next = feed_found ? end + 1 : end;
  if (end > begin_ && buffer_[end - 1] == '\r') {
    --end;
  }
  line.text = std::string_view(buffer_.get() + begin_, end - begin_);
  line.length = line.text.size() + (feed_found ? 1 : 0);
  begin_ = scanned_ = next;
  return true;
}

}  // namespace halvecote
