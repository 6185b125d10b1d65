// A report's file, replaced whole. The report is written to a new file beside it, which then
// replaces it in one step: a collector that reads the file while a check runs, or after one
// that failed, finds a whole report, the old one or the new one, never a part.
//
// What is no regular file is never replaced: a device or a FIFO is written as it stands, as a
// shell's ">" would write it, and a symbolic link stays, its target replaced, as long as the
// link cannot have been planted by someone else (platform::OpenOutputTarget).
#pragma once

#include <optional>
#include <string>

#include "platform/system.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

class AtomicFile {
 public:
  explicit AtomicFile(std::string path) : path_(std::move(path)) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // A file that is never committed leaves nothing behind: its temporary file is removed and
  // the file at path() is left as it was. A device or FIFO keeps what was written to it.
  ~AtomicFile();

  const std::string& path() const { return path_; }

  // Opens what the report goes to; 0 or an errno value (EISDIR for a folder, EPERM for a link
  // that is not followed, which refused_link() then names). A regular file, or none yet, gets
  // a temporary file in its folder (for a symbolic link, in the folder of the file at the end
  // of its chain), under a hidden name that nobody can foresee; a signal that ends the program
  // removes it. A device or FIFO is opened for writing; a FIFO without a reader fails (ENXIO).
  int Open();
  // The link that Open did not follow, and its owner; empty unless Open refused one.
  const std::string& refused_link() const { return target_.refused_link; }
  const std::string& refused_owner() const { return target_.refused_owner; }
  // Where the new file's text goes, once Open succeeded.
  TextOutput& output() { return *output_; }
  // Writes what is left, puts it on the disk and replaces the file with it; 0, or the errno
  // value of the first step that failed, and then the file is left as it was and the
  // temporary one is removed. A device or FIFO is only written and closed.
  int Commit();

 private:
  std::string path_;
  platform::OutputTarget target_;  // where the report goes: a device, or a folder and a name
  std::string temporary_;          // its name in that folder; empty until one is made
  int file_ = -1;
  std::optional<FileOutput> output_;
};

}  // namespace halvecote
