// The bytes that a reader takes in: an opened file, or text already in memory (tests and
// fuzzers feed strings, and can make the text fail part way). Files are read with the system's
// own calls rather than a stream library: a run reads three small files, and starting a stream
// library would cost it more than all the reading does. Every file is read in binary mode:
// line ends are the readers' business, identically on every platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.hpp"

namespace halvecote {

class ByteSource {
 public:
  // Reads `text`, which must outlive the source.
  static ByteSource FromText(std::string_view text);
  // Reads the first `fail_after` bytes of `text`, then fails as a file whose reading breaks
  // off (with errno EIO), so tests can reach the readers' handling of a failed read.
  static ByteSource FailingAfter(std::string_view text, std::size_t fail_after);
  // A file that could not be opened, for the reason `error` (an errno value).
  static ByteSource Unopened(int error);
  // Opens a file for reading; is_open() tells whether that worked and error() why not.
  static ByteSource OpenFile(const std::string& path);

  ByteSource(ByteSource&& other) noexcept;
  ByteSource& operator=(ByteSource&&) = delete;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource();

  bool is_open() const { return file_ >= 0 || !from_file_; }
  // Fills `buffer` with up to `size` bytes; fewer only at the end of the input or when reading
  // failed, which then sets failed().
  std::size_t Read(char* buffer, std::size_t size);
  // True once a read has failed (a folder in place of a file, say).
  bool failed() const { return error_ != 0 && is_open(); }
  // The errno value of a failed open or read; 0 when neither failed.
  int error() const { return error_; }
  // The size and modification time of an open file; nothing for text or when unknown. The
  // size of a regular file is kept for known_size().
  std::optional<platform::FileStatus> Status();
  // The size of a regular file when Status() last looked, so that a reader can size its first
  // read without asking the system again; nothing before that, and for text, pipes and
  // devices. A hint: the file may have grown since.
  std::optional<std::int64_t> known_size() const { return known_size_; }

 private:
  ByteSource() = default;

  bool from_file_ = false;
  int file_ = -1;  // the file descriptor, when reading a file
  std::string_view text_;
  bool fails_ = false;  // the text ends in a failing read rather than the end of the input
  int error_ = 0;
  std::optional<std::int64_t> known_size_;
};

}  // namespace halvecote
