#include "platform/file_source.hpp"

#include <cerrno>
#include <cstdint>

#include "platform/system.hpp"

namespace halvecote {

FileSource::FileSource(const std::string& path) : path_(path) {
  // In the body, where every member is made: the open fills opened_.
  file_ = platform::OpenForReading(path, opened_);
  if (file_ < 0) {
    set_error(errno);
  }
}

std::unique_ptr<FileSource> FileSource::StandardInput() {
  std::unique_ptr<FileSource> source(new FileSource());
  source->file_ = platform::kStandardInput;
  source->owned_ = false;
  return source;
}

FileSource::~FileSource() {
  if (file_ >= 0 && owned_) {
    platform::CloseFile(file_);
  }
}

std::optional<platform::FileStatus> FileSource::LookUpStatus() {
  if (file_ < 0) {
    return std::nullopt;
  }
  // The first asking comes right after the open, whose look answers it; later ones are asked
  // to see whether the file changed since, and look again.
  if (opened_.looked && !status_taken_) {
    status_taken_ = true;
    return opened_.status;
  }
  return platform::StatusOf(file_);
}

platform::WriteAccess FileSource::WritableByOthers() {
  if (file_ < 0) {
    return {};
  }
  return opened_.looked ? opened_.writable : platform::WritableByOthers(file_);
}

platform::PathAccess FileSource::PathWritableByOthers(platform::PathWalks& walks) {
  if (path_.empty()) {
    return {};
  }
  return walks.Of(path_);
}

platform::WriteHold FileSource::HeldForWriting() {
  return file_ >= 0 ? platform::WriteHoldOf(file_) : platform::WriteHold::kUnknown;
}

std::size_t FileSource::Read(char* buffer, std::size_t size) { return Take(buffer, size, true); }

std::size_t FileSource::ReadWithoutWaiting(char* buffer, std::size_t size) {
  return Take(buffer, size, false);
}

std::size_t FileSource::Take(char* buffer, std::size_t size, bool wait) {
  set_starved(Starved::kNo);
  if (file_ < 0 || error() != 0) {
    return 0;
  }
  // A pipe or a FIFO hands over what its writer has written so far: keep reading until the
  // request is filled or the input ends, as a caller takes a short read for the end.
  std::size_t total = 0;
  while (total < size) {
    const std::int64_t got = platform::ReadSome(file_, buffer + total, size - total);
    if (got > 0) {
      total += static_cast<std::size_t>(got);
      continue;
    }
    const int error = got < 0 ? errno : 0;
    if (error == EINTR) {
      continue;
    }
    if (error != 0 && error != EAGAIN && error != EWOULDBLOCK) {
      set_error(error);
      break;
    }
    // A FIFO that OpenForReading left non-blocking reads as ended while no writer has opened
    // it; only the system's readiness tells that from the end. A file whose size is known is
    // regular, and ends there.
    if (got == 0 && (known_size() || platform::InputReady(file_, false))) {
      break;
    }
    if (!wait) {
      set_starved(got == 0 ? Starved::kNoWriter : Starved::kWriterIdle);
      break;
    }
    platform::InputReady(file_, true);
  }
  return total;
}

std::unique_ptr<ByteSource> OpenFile(const std::string& path) {
  return std::make_unique<FileSource>(path);
}

}  // namespace halvecote
