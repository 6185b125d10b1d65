#include "platform/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

ByteSource ByteSource::FromText(std::string_view text) {
  ByteSource source;
  source.text_ = text;
  return source;
}

ByteSource ByteSource::FailingAfter(std::string_view text, std::size_t fail_after) {
  ByteSource source;
  source.text_ = text.substr(0, std::min(fail_after, text.size()));
  source.fails_ = true;
  return source;
}

ByteSource ByteSource::Unopened(int error) {
  ByteSource source;
  source.from_file_ = true;
  source.error_ = error;
  return source;
}

ByteSource ByteSource::OpenFile(const std::string& path) {
  ByteSource source;
  source.from_file_ = true;
  source.file_ = platform::OpenForReading(path);
  if (source.file_ < 0) {
    source.error_ = errno;
  }
  return source;
}

ByteSource::ByteSource(ByteSource&& other) noexcept
    : from_file_(other.from_file_),
      file_(std::exchange(other.file_, -1)),
      text_(other.text_),
      fails_(other.fails_),
      error_(other.error_),
      known_size_(other.known_size_) {}

ByteSource::~ByteSource() {
  if (file_ >= 0) {
    platform::CloseFile(file_);
  }
}

std::optional<platform::FileStatus> ByteSource::Status() {
  if (file_ < 0) {
    return std::nullopt;
  }
  std::optional<platform::FileStatus> status = platform::StatusOf(file_);
  known_size_ = status && status->regular ? std::optional(status->size) : std::nullopt;
  return status;
}

std::size_t ByteSource::Read(char* buffer, std::size_t size) {
  if (!from_file_) {
    const std::size_t count = std::min(size, text_.size());
    if (count > 0) {  // an empty view may have no data pointer at all
      std::memcpy(buffer, text_.data(), count);
      text_.remove_prefix(count);
    }
    if (count < size && fails_) {
      error_ = EIO;
    }
    return count;
  }
  if (file_ < 0 || error_ != 0) {
    return 0;
  }
  // A pipe or a FIFO hands over what its writer has written so far: keep reading until the
  // request is filled or the input ends, as a caller takes a short read for the end.
  std::size_t total = 0;
  while (total < size) {
    const std::int64_t got = platform::ReadSome(file_, buffer + total, size - total);
    if (got > 0) {
      total += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      error_ = errno;
      break;
    }
  }
  return total;
}

}  // namespace halvecote
