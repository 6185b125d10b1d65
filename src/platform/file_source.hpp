// A file opened for reading, as a ByteSource. Files are read with the system's own calls
// rather than a stream library: a run reads three small files, and starting a stream library
// would cost it more than all the reading does. Every file is read in binary mode.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/byte_source.hpp"
#include "platform/system.hpp"

namespace halvecote {

class FileSource final : public ByteSource {
 public:
  // Opens the file at `path`; is_open() tells whether that worked and error() why not.
  explicit FileSource(const std::string& path);
  // Reads the standard input, which it leaves open.
  static std::unique_ptr<FileSource> StandardInput();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  FileSource(FileSource&&) = delete;
  FileSource& operator=(FileSource&&) = delete;
  ~FileSource() override;

  bool is_open() const override { return file_ >= 0; }
  // A pipe or a FIFO is read until the request is filled or its writer has closed it.
  std::size_t Read(char* buffer, std::size_t size) override;
  std::size_t ReadWithoutWaiting(char* buffer, std::size_t size) override;
  // Asked of the file as it was opened (on POSIX, from the open's own look at it), and of the
  // path as it was opened, walked again (a few system calls a name, but for the folder that
  // `walks` walked already); kUnknown for the standard input's path.
  platform::WriteAccess WritableByOthers() override;
  platform::PathAccess PathWritableByOthers(platform::PathWalks& walks) override;
  platform::WriteHold HeldForWriting() override;

 private:
  std::optional<platform::FileStatus> LookUpStatus() override;

  FileSource() = default;
  // Read, waiting for a pipe's writer or not.
  std::size_t Take(char* buffer, std::size_t size, bool wait);

  int file_ = -1;
  bool owned_ = true;            // the descriptor is closed with the source
  std::string path_;             // as opened; empty for the standard input
  platform::OpenedFile opened_;  // what the open saw; nothing looked at for the standard input
  bool status_taken_ = false;    // the open's status was given; the next is asked afresh
};

// Opens the file at `path` as a FileSource: how a check opens its inputs.
std::unique_ptr<ByteSource> OpenFile(const std::string& path);

}  // namespace halvecote
