/*
 * Fills in a file's outcome step by step: its names before reading, then its modification time or
 * the reason it could not be read.
 */
#include "input/file_outcome.hpp"

#include <cerrno>
#include <utility>

#include "base/duration.hpp"

namespace halvecote {

std::string_view DisplayedPath(std::string_view path) { return path.empty() ? "\"\"" : path; }

FileOutcome NewFileOutcome(std::string path, std::string message_name, bool needed) {
  FileOutcome file;
  // Taken before the move below, which leaves `path` unspecified.
  file.shown_path = DisplayedPath(path);
  file.path = std::move(path);
  file.message_name = message_name.empty() ? file.shown_path : std::move(message_name);
  file.needed = needed;
  return file;
}

void MarkUnreadable(FileOutcome& file, int error) {
  file.state = FileState::kUnreadable;
  file.reason = platform::ErrorText(error != 0 ? error : EIO);
}

void RecordModified(FileOutcome& file, const platform::FileStatus& status) {
  const std::int64_t nanoseconds = status.modified;
  // Rounds down before the epoch too, where plain division would round towards zero: -1.5 seconds
  // gives -2, and exactly -1 stays -1.
  file.modified = nanoseconds >= 0 ? nanoseconds / kNanosecondsPerSecond
                                   : -((-nanoseconds - 1) / kNanosecondsPerSecond) - 1;
}

}  // namespace halvecote
