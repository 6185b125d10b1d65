// A report's file, replaced whole. The report is written to a new file beside it, which then
// replaces it in one step: a collector that reads the file while a check runs, or after one
// that failed, finds a whole report, the old one or the new one, never a part.
#pragma once

#include <optional>
#include <string>

#include "platform/text_output.hpp"

namespace halvecote {

class AtomicFile {
 public:
  explicit AtomicFile(std::string path) : path_(std::move(path)) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // A file that is never committed leaves nothing behind: its temporary file is removed and
  // the file at path() is left as it was.
  ~AtomicFile();

  const std::string& path() const { return path_; }

  // Creates the temporary file, "<path>.<process id>.tmp" (with "-<n>" before ".tmp" when a
  // run that ended without tidying up left one of that name); 0 or an errno value.
  int Open();
  // Where the new file's text goes, once Open succeeded.
  TextOutput& output() { return *output_; }
  // Writes what is left, puts it on the disk and replaces the file at path() with it; 0, or
  // the errno value of the first step that failed, and then the file is left as it was and
  // the temporary one is removed.
  int Commit();

 private:
  std::string path_;
  std::string temporary_;
  int file_ = -1;
  std::optional<FileOutput> output_;
};

}  // namespace halvecote
