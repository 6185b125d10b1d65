#include "input/text_input.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>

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

std::ifstream OpenInputFile(const std::string& path) {
#ifdef _WIN32
  // A narrow name would go through the ANSI code page, which cannot hold every file name.
  std::filesystem::path name;
  try {
    name = std::filesystem::path(std::u8string(path.begin(), path.end()));
  } catch (const std::exception&) {
    return {};
  }
  return std::ifstream(name, std::ios::binary);
#else
  return std::ifstream(path, std::ios::binary);
#endif
}

BlockInput::BlockInput(std::istream& in) : in_(in) {}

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
  // A failing read (a folder in place of the file) sets badbit here and reads nothing.
  in_.read(buffer_.get() + size_, static_cast<std::streamsize>(kBlockSize));
  const auto got = static_cast<std::size_t>(in_.gcount());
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

TokenReader::TokenReader(std::istream& in) : in_(in), input_(in) {}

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
      if (in_.bad()) {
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

LineReader::LineReader(std::istream& in) : input_(in) {}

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
