#include "input/text_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace halvecote {

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// What the C library's isspace() accepts in the "C" locale.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Offset of the first byte from `from` on whose IsSpace() is `space`, or npos.
std::size_t FindSpace(std::string_view text, std::size_t from, bool space) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (IsSpace(text[i]) == space) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

ByteSource ByteSource::FromText(std::string_view text) {
  ByteSource source;
  source.text_ = text;
  return source;
}

ByteSource ByteSource::OpenFile(const std::string& path) {
  ByteSource source;
  source.from_file_ = true;
#ifdef _WIN32
  // A narrow name would go through the ANSI code page, which cannot hold every file name.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0 && !path.empty()) {
    return source;
  }
  std::wstring name(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      name.data(), length);
  source.file_ = _wopen(name.c_str(), _O_RDONLY | _O_BINARY);
#else
  source.file_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  return source;
}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : from_file_(other.from_file_),
      file_(std::exchange(other.file_, -1)),
      text_(other.text_),
      failed_(other.failed_) {}

ByteSource::~ByteSource() {
  if (file_ >= 0) {
#ifdef _WIN32
    _close(file_);
#else
    close(file_);
#endif
  }
}

std::size_t ByteSource::Read(char* buffer, std::size_t size) {
  if (!from_file_) {
    const std::size_t count = std::min(size, text_.size());
    if (count > 0) {  // an empty view may have no data pointer at all
      std::memcpy(buffer, text_.data(), count);
      text_.remove_prefix(count);
    }
    return count;
  }
  if (file_ < 0 || failed_) {
    return 0;
  }
  // A pipe or a FIFO hands over what its writer has written so far: keep reading until the
  // request is filled or the input ends, as a caller takes a short read for the end.
  std::size_t total = 0;
  while (total < size) {
    const std::size_t want = std::min<std::size_t>(size - total, std::size_t{1} << 30);
#ifdef _WIN32
    const int got = _read(file_, buffer + total, static_cast<unsigned>(want));
#else
    const ssize_t got = read(file_, buffer + total, want);
#endif
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      failed_ = true;
      break;
    }
  }
  return total;
}

BlockInput::BlockInput(ByteSource& source) : source_(source) {}

bool BlockInput::ReadMore() {
  if (at_end_) {
    return false;
  }
  // Move the pending bytes to the front, so the buffer holds at most one piece and a block.
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, size_ - begin_);
    size_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - size_ < kBlockSize) {
    // Room for a block after a pending piece of up to a block: only longer pieces grow it.
    const std::size_t capacity = std::max(2 * capacity_, size_ + 2 * kBlockSize);
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) {
      std::memcpy(larger.get(), buffer_.get(), size_);
    }
    buffer_ = std::move(larger);
    capacity_ = capacity;
  }
  // A failing read (a folder in place of the file) reads nothing and marks the source.
  const std::size_t got = source_.Read(buffer_.get() + size_, kBlockSize);
  size_ += got;
  if (got < kBlockSize) {
    at_end_ = true;
  }
  if (at_start_ && (size_ >= kByteOrderMark.size() || at_end_)) {
    at_start_ = false;
    if (Pending().starts_with(kByteOrderMark)) {
      Consume(kByteOrderMark.size());
    }
  }
  return got > 0;
}

TokenReader::TokenReader(ByteSource& source) : input_(source) {}

bool TokenReader::Next(std::string& token) {
  std::size_t start = FindSpace(input_.Pending(), 0, false);
  while (start == std::string_view::npos) {
    input_.Consume(input_.Pending().size());
    if (!input_.ReadMore()) {
      return false;
    }
    start = FindSpace(input_.Pending(), 0, false);
  }
  input_.Consume(start);
  // ReadMore may move the pending bytes, so every view of them is taken after it.
  std::size_t end = FindSpace(input_.Pending(), 0, true);
  while (end == std::string_view::npos) {
    const std::size_t scanned = input_.Pending().size();
    if (!input_.ReadMore()) {
      // A token cut short by a failing read is no token.
      if (input_.failed()) {
        return false;
      }
      end = scanned;
      break;
    }
    end = FindSpace(input_.Pending(), scanned, true);
  }
  token.assign(input_.Pending().substr(0, end));
  input_.Consume(end);
  return true;
}

LineReader::LineReader(ByteSource& source) : input_(source) {}

bool LineReader::Next(TextLine& line) {
  // ReadMore may move the pending bytes, so every view of them is taken after it.
  std::size_t feed = input_.Pending().find('\n');
  while (feed == std::string_view::npos) {
    const std::size_t scanned = input_.Pending().size();
    if (!input_.ReadMore()) {
      break;
    }
    feed = input_.Pending().find('\n', scanned);
  }
  const std::string_view pending = input_.Pending();
  const bool feed_found = feed != std::string_view::npos;
  // Without a line feed, what is left is a last line, unless nothing is.
  if (!feed_found && pending.empty()) {
    return false;
  }
  std::size_t end = feed_found ? feed : pending.size();
  input_.Consume(feed_found ? end + 1 : end);
  if (end > 0 && pending[end - 1] == '\r') {
    --end;
  }
  line.text = pending.substr(0, end);
  line.length = line.text.size() + (feed_found ? 1 : 0);
  return true;
}

}  // namespace halvecote
