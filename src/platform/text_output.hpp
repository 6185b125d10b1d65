// Where the readers' messages and the report go: text is gathered in a buffer and handed on in
// large pieces. The program writes to a file descriptor (FileOutput); tests and fuzzers keep
// the text to read it back.
//
// The program writes a few hundred bytes on a typical run and a line for every unknown name
// of a large dump; it needs neither the C nor the C++ stream library for that, and starting
// one would cost a short run more than its writing does. Writing stays inline and only a
// flush, once per 64 KiB, reaches the virtual Deliver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/unicode.hpp"

namespace halvecote {

class TextOutput {
 public:
  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  TextOutput(TextOutput&&) = delete;
  TextOutput& operator=(TextOutput&&) = delete;
  // What is still buffered is lost: a derived output flushes in its own destructor, since
  // Deliver cannot be reached from this one.
  virtual ~TextOutput() = default;

  void Write(std::string_view text) {
    char* const out = Extend(text.size());
    std::copy(text.begin(), text.end(), out);
    FlushWhenFull();
  }
  // Writes `first` and `second` as one line. A dump's every unknown name comes this way, so
  // the room for all of it is made once.
  void WriteLine(std::string_view first, std::string_view second = {}) {
    char* out = Extend(first.size() + second.size() + 1);
    out = std::copy(first.begin(), first.end(), out);
    out = std::copy(second.begin(), second.end(), out);
    *out = '\n';
    FlushWhenFull();
  }
  // Hands what is buffered on; false when some of it could not be written (then nothing more
  // is tried, and what is written later is dropped).
  bool Flush();
  // The errno value of the write that failed; 0 while none has.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kFlushSize = std::size_t{64} * 1024;

  void FlushWhenFull() {
    if (size_ >= kFlushSize) {
      Flush();
    }
  }
  // Makes the buffer `count` bytes longer; returns where they begin, for the caller to fill.
  char* Extend(std::size_t count) {
    if (capacity_ - size_ < count) {
      Grow(count);
    }
    char* const at = buffer_.get() + size_;
    size_ += count;
    return at;
  }
  // Makes room for `count` more bytes, keeping what is buffered.
  void Grow(std::size_t count);
  // Takes `text` whole, in order after what it took before; 0, or the errno value of what
  // failed.
  virtual int Deliver(std::string_view text) = 0;

  int error_ = 0;
  // What is gathered: buffer_[0, size_) of capacity_ bytes. A plain block rather than a
  // string, whose every append checks its room and ends it with a NUL.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Writes to an open file descriptor (1 for the standard output). On Windows that is a C
// runtime descriptor, which turns each line feed into CR LF when it is in text mode, as the
// standard output is by default. A file or a pipe gets the UTF-8 bytes; a Windows console
// gets the text as UTF-16 (platform::IsConsole), each broken sequence as U+FFFD, so that it
// shows the characters rather than their bytes in its code page. The descriptor stays open.
class FileOutput final : public TextOutput {
 public:
  explicit FileOutput(int file);
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  FileOutput(FileOutput&&) = delete;
  FileOutput& operator=(FileOutput&&) = delete;
  ~FileOutput() override;

 private:
  int Deliver(std::string_view text) override;
  int DeliverToConsole(std::string_view text);

  int file_;
  bool console_;
  Utf8Decoder decoder_;   // holds a character that two pieces split, for the console
  std::u16string units_;  // the console's text of a piece; kept for its capacity
};

// Keeps everything written in memory: a piece of output made on one thread and written out on
// another, in order.
class MemoryOutput final : public TextOutput {
 public:
  MemoryOutput() = default;
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  MemoryOutput(MemoryOutput&&) = delete;
  MemoryOutput& operator=(MemoryOutput&&) = delete;
  ~MemoryOutput() override = default;

  // Everything written so far, which the output then forgets.
  std::string Take() {
    Flush();
    return std::move(text_);
  }

 private:
  int Deliver(std::string_view text) override {
    text_.append(text);
    return 0;
  }

  std::string text_;
};

}  // namespace halvecote
