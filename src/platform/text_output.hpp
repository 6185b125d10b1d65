// Where the readers' messages and the report go: the program's standard output, or a string
// that keeps everything written (tests and fuzzers read it back).
//
// Text is gathered in a buffer and handed to the system in large pieces. The program writes a
// few hundred bytes on a typical run and a line for every unknown name of a large dump; it
// needs neither the C nor the C++ stream library for that, and starting one would cost a short
// run more than its writing does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvecote {

class TextOutput {
 public:
  // Keeps everything written; text() returns it.
  TextOutput() = default;
  // Writes to the open file descriptor `file` (1 for the standard output). On Windows that is
  // a C runtime descriptor, which turns each line feed into CR LF when it is in text mode, as
  // the standard output is by default.
  explicit TextOutput(int file) : file_(file) {}
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput() { Flush(); }

  void Write(std::string_view text) {
    buffer_.append(text);
    FlushWhenFull();
  }
  // Writes `first` and `second` as one line.
  void WriteLine(std::string_view first, std::string_view second = {}) {
    buffer_.append(first).append(second).push_back('\n');
    FlushWhenFull();
  }
  // Hands what is buffered to the file; false when some of it could not be written (then
  // nothing more is tried). Without a file it only returns true.
  bool Flush();
  // The errno value of the write that failed; 0 while none has.
  int error() const { return error_; }

  // Everything written, when there is no file.
  const std::string& text() const { return buffer_; }

 private:
  static constexpr std::size_t kFlushSize = std::size_t{64} * 1024;

  void FlushWhenFull() {
    if (file_ >= 0 && buffer_.size() >= kFlushSize) {
      Flush();
    }
  }

  int file_ = -1;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace halvecote
