#include "input/text_input.hpp"

#include <cstring>
#include <exception>
#include <filesystem>

namespace halvecote {

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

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
  // Drop consumed lines before growing, so the buffer holds at most one line and a block.
  if (begin_ > 0) {
    buffer_.erase(0, begin_);
    scanned_ -= begin_;
    begin_ = 0;
  }
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kBlockSize);
  in_.read(buffer_.data() + old_size, static_cast<std::streamsize>(kBlockSize));
  const auto got = static_cast<std::size_t>(in_.gcount());
  buffer_.resize(old_size + got);
  if (got < kBlockSize) {
    at_end_ = true;
  }
  if (at_start_ && (buffer_.size() >= kByteOrderMark.size() || at_end_)) {
    at_start_ = false;
    if (std::string_view(buffer_).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      begin_ = scanned_ = kByteOrderMark.size();
    }
  }
  return got > 0;
}

bool LineReader::Next(TextLine& line) {
  std::size_t end = 0;
  bool feed_found = false;
  for (;;) {
    const std::size_t size = buffer_.size();
    const void* feed =
        scanned_ < size ? std::memchr(buffer_.data() + scanned_, '\n', size - scanned_) : nullptr;
    if (feed != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
      feed_found = true;
      break;
    }
    scanned_ = size;
    if (!ReadBlock()) {
      // The end of the input: what is left is a last line without a line feed.
      if (begin_ == buffer_.size()) {
        return false;
      }
      end = buffer_.size();
      break;
    }
  }
  const std::size_t next = feed_found ? end + 1 : end;
  if (end > begin_ && buffer_[end - 1] == '\r') {
    --end;
  }
  line.text = std::string_view(buffer_).substr(begin_, end - begin_);
  line.length = line.text.size() + (feed_found ? 1 : 0);
  begin_ = scanned_ = next;
  return true;
}

}  // namespace halvecote
