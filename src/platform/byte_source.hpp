// The bytes that a reader takes in. The program reads files (FileSource, file_source.hpp);
// tests and fuzzers hand the readers text held in memory, and can make it fail part way or
// change its status, or its writer's hold on it, under the reader. Every input is read as bytes:
// line ends are the readers' business, identically on every platform.
//
// Readers ask for large blocks, so the virtual calls cost a call per block of 64 KiB, not
// per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/system.hpp"

namespace halvecote {

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ByteSource(ByteSource&&) = delete;
  ByteSource& operator=(ByteSource&&) = delete;
  virtual ~ByteSource() = default;

  // False for an input that could not be opened; error() then says why.
  virtual bool is_open() const = 0;
  // Fills `buffer` with up to `size` bytes; fewer only at the end of the input or when reading
  // failed, which then sets failed().
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;

  // Why ReadWithoutWaiting last stopped short of its request although the input neither ended
  // nor failed.
  enum class Starved {
    kNo,          // it did not
    kWriterIdle,  // a writer holds the pipe, FIFO or device open but has written nothing more
    kNoWriter,    // no writer has opened the FIFO
  };
  // Reads as Read does, except that an input whose writer hands its bytes over as it goes (a
  // pipe, a FIFO, a device) is not waited for: what it has now, and starved() says why there
  // was no more. Read it again later for what its writer writes next. Inputs that never wait
  // (files, text in memory) read as Read reads them.
  virtual std::size_t ReadWithoutWaiting(char* buffer, std::size_t size) {
    return Read(buffer, size);
  }
  Starved starved() const { return starved_; }

  // True once a read has failed (a folder in place of a file, say).
  bool failed() const { return error_ != 0 && is_open(); }
  // The errno value of a failed open or read; 0 when neither failed.
  int error() const { return error_; }
  // The size and modification time of the input as it stands now; nothing when it has none
  // (text in memory) or the system does not tell. The size of a regular file is kept for
  // known_size().
  std::optional<platform::FileStatus> Status() {
    std::optional<platform::FileStatus> status = LookUpStatus();
    known_size_ = status && status->regular ? std::optional(status->size) : std::nullopt;
    return status;
  }
  // The size of a regular file when Status() last looked, so that a reader can size its first
  // read without asking the system again; nothing before that, and for pipes and devices. A
  // hint: the file may have grown since.
  std::optional<std::int64_t> known_size() const { return known_size_; }
  // Whether a process holds the input open for writing, as the system tells (see
  // platform::WriteHoldOf); kUnknown for an input the system is not asked about, such as text
  // in memory.
  virtual platform::WriteHold HeldForWriting() { return platform::WriteHold::kUnknown; }

  // Whether anyone but the administrators may write the input (platform::WritableByOthers),
  // asked of it as opened, and who; and the folders and links on the way to it, where they
  // could replace it, walked by `walks`, which the run's files share (platform::PathWalks).
  // kUnknown for what is no file in a folder.
  virtual platform::WriteAccess WritableByOthers() { return {}; }
  virtual platform::PathAccess PathWritableByOthers(platform::PathWalks& /*walks*/) { return {}; }

 protected:
  void set_error(int error) { error_ = error; }
  // For a source read through `inner`: the size `inner` knows is this one's too, so that a
  // reader sizes its first read as it would reading `inner` itself.
  void KnowSizeOf(const ByteSource& inner) { known_size_ = inner.known_size_; }
  void set_starved(Starved starved) { starved_ = starved; }

 private:
  // What Status() reports.
  virtual std::optional<platform::FileStatus> LookUpStatus() = 0;

  int error_ = 0;
  Starved starved_ = Starved::kNo;
  std::optional<std::int64_t> known_size_;
};

}  // namespace halvecote
