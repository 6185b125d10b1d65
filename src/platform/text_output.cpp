#include "platform/text_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

bool TextOutput::Flush() {
  if (error_ == 0 && size_ != 0) {
    error_ = Deliver({buffer_.get(), size_});
  }
  size_ = 0;
  return error_ == 0;
}

void TextOutput::Grow(std::size_t count) {
  // Doubled, as a string grows: a short run's few hundred bytes take a small block, and the
  // writes up to a flush copy what they gathered only a few times.
  constexpr std::size_t kSmallest = 256;
  const std::size_t capacity = std::max({kSmallest, 2 * capacity_, size_ + count});
  auto larger = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(buffer_.get(), size_, larger.get());
  buffer_ = std::move(larger);
  capacity_ = capacity;
}

FileOutput::FileOutput(int file) : file_(file), console_(platform::IsConsole(file)) {}

FileOutput::~FileOutput() {
  Flush();
  // Only a character cut short by the end of the output can still be held back.
  if (console_ && error() == 0) {
    units_.clear();
    decoder_.Finish(units_);
    if (!units_.empty()) {
      platform::WriteToConsole(file_, units_);
    }
  }
}

int FileOutput::Deliver(std::string_view text) {
  if (console_) {
    return DeliverToConsole(text);
  }
  while (!text.empty()) {
    const std::int64_t written = platform::WriteSome(file_, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that moves nothing and names no error would be tried for ever.
      return written < 0 && errno != 0 ? errno : EIO;
    }
  }
  return 0;
}

int FileOutput::DeliverToConsole(std::string_view text) {
  units_.clear();
  decoder_.Decode(text, units_);
  return platform::WriteToConsole(file_, units_);
}

}  // namespace halvecote
