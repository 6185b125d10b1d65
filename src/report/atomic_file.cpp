#include "report/atomic_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

AtomicFile::~AtomicFile() {
  if (file_ >= 0) {
    output_.reset();
    platform::CloseFile(file_);
    if (!temporary_.empty()) {
      platform::RemoveTemporaryFile();
    }
  }
  platform::CloseOutputTarget(target_);
}

int AtomicFile::Open() {
  if (const int error = platform::OpenOutputTarget(path_, target_); error != 0) {
    return error;
  }
  if (target_.file >= 0) {
    file_ = target_.file;
    output_.emplace(file_);
    return 0;
  }
  // The name is the run's own and hidden, and lacks the report's ending: a collector that
  // reads every "*.prom" file of the folder must not read this one half written.
  std::string name;
  file_ = platform::CreateTemporaryFile(target_, name);
  if (file_ < 0) {
    return errno != 0 ? errno : EIO;
  }
  temporary_ = std::move(name);
  output_.emplace(file_);
  return 0;
}

int AtomicFile::Commit() {
  int error = output_->Flush() ? 0 : output_->error();
  output_.reset();
  const int file = std::exchange(file_, -1);
  if (temporary_.empty()) {
    const int closed = platform::CloseWritten(file);
    return error != 0 ? error : closed;
  }
  const int closed = platform::SyncAndClose(file);
  if (error == 0) {
    error = closed;
  }
  if (error == 0) {
    error = platform::RenameOver(target_, temporary_);
  }
  if (error != 0) {
    platform::RemoveTemporaryFile();
  }
  platform::ForgetTemporaryFile();
  return error;
}

}  // namespace halvecote
