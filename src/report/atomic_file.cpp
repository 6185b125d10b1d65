#include "report/atomic_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

AtomicFile::~AtomicFile() {
  if (file_ >= 0) {
    output_.reset();
    platform::CloseFile(file_);
    platform::RemoveFile(temporary_);
  }
}

int AtomicFile::Open() {
  // A name of this run's own, so two runs never write into one file; a number more when a
  // run that ended without tidying up left one of that name behind.
  constexpr int kTries = 100;
  const std::string stem = path_ + "." + std::to_string(platform::ProcessId());
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string name = stem;
    if (attempt > 0) {
      name.append("-").append(std::to_string(attempt));
    }
    // Not the report's own ending: a collector that reads every "*.prom" file of the folder
    // must not read this one half written.
    name.append(".tmp");
    errno = 0;
    file_ = platform::CreateForWriting(name);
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
  const int closed = platform::SyncAndClose(file_);
  file_ = -1;
  if (error == 0) {
    error = closed;
  }
  if (error == 0) {
    error = platform::RenameOver(temporary_, path_);
  }
  if (error != 0) {
    platform::RemoveFile(temporary_);
  }
  return error;
}

}  // namespace halvecote
