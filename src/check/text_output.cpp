/*
 * Drains the buffered text to a file descriptor, carrying on after short writes until all is out
 * or one fails.
 */
#include "check/text_output.hpp"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace halvecote {

bool TextOutput::Flush() {
  if (file_ < 0) {
    return true;
  }
  std::string_view pending = buffer_;
  while (!pending.empty() && !failed_) {
    // At most 1 GiB a call, so the count written fits the int that _write returns.
    const std::size_t want = std::min<std::size_t>(pending.size(), std::size_t{1} << 30);
#ifdef _WIN32
    const int written = _write(file_, pending.data(), static_cast<unsigned>(want));
#else
    const ssize_t written = write(file_, pending.data(), want);
#endif
    if (written > 0) {
      pending.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // Zero bytes written also counts as failure; retrying could loop forever.
      failed_ = true;
    }
  }
  buffer_.clear();
  return !failed_;
}

}  // namespace halvecote
