// Helpers for the few tests that need real files, a fixed time zone or the built program.
#pragma once

#include <string>
#include <vector>

namespace halvecote::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` byte for byte to the file `name` in the folder; returns its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// Sets TZ for the life of the object, so local time is that of a known zone.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_zone_;
  std::string old_zone_;
};

struct ProgramResult {
  std::string out;  // standard output, byte for byte
  int status = -1;  // exit status; -1 when the program did not exit normally
};

// Runs the program under test in `folder` with these arguments (argv[1] onwards) and the
// environment of the tests plus `environment` ("NAME=value" entries).
ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

// The path under which the program finds an input file of this name (Vantorel.cfg,
// Brenmoor.cfg, Brenmoor.txt) when run in `folder`.
std::string DefaultFilePath(const std::string& folder, const std::string& name);

}  // namespace halvecote::testing
