#include "platform/text_output.hpp"

#include <cerrno>

#include "platform/system.hpp"

namespace halvecote {

bool TextOutput::Flush() {
  if (file_ < 0) {
    return true;
  }
  std::string_view pending = buffer_;
  while (!pending.empty() && error_ == 0) {
    const std::int64_t written = platform::WriteSome(file_, pending.data(), pending.size());
    if (written > 0) {
      pending.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that moves nothing and names no error would be tried for ever.
      error_ = written < 0 && errno != 0 ? errno : EIO;
    }
  }
  buffer_.clear();
  return error_ == 0;
}

}  // namespace halvecote
