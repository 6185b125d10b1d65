#include "report/atomic_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

AtomicFile::~AtomicFile() {
  if (file_ < 0) {
    return;
  }
  output_.reset();
  platform::CloseFile(file_);
  if (!temporary_.empty()) {
    platform::RemoveFile(temporary_);
    platform::ForgetTemporaryFile();
  }
}

int AtomicFile::Open() {
  platform::OutputTarget target;
  if (const int error = platform::OpenOutputTarget(path_, target); error != 0) {
    return error;
  }
  if (target.file >= 0) {
    file_ = target.file;
    output_.emplace(file_);
    return 0;
  }
  replaced_ = std::move(target.replaced);
  // A short name, so that it fits wherever the report's own name fits; this run's own, so
  // that two runs never write into one file; a number more when a run that ended without
  // tidying up left one of that name behind. The dot hides it from a listing, and it lacks
  // the report's ending: a collector that reads every "*.prom" file of the folder must not
  // read this one half written.
  constexpr int kTries = 100;
  const std::string stem = ".hc" + std::to_string(platform::ProcessId());
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string name = stem;
    if (attempt > 0) {
      name.append("-").append(std::to_string(attempt));
    }
    name.append(".tmp");
    name = platform::SiblingPath(replaced_, name);
    errno = 0;
    file_ = platform::CreateTemporaryFile(name);
    if (file_ >= 0) {
      temporary_ = std::move(name);
      output_.emplace(file_);
      return 0;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return errno != 0 ? errno : EEXIST;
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
    error = platform::RenameOver(temporary_, replaced_);
  }
  if (error != 0) {
    platform::RemoveFile(temporary_);
  }
  platform::ForgetTemporaryFile();
  return error;
}

}  // namespace halvecote
