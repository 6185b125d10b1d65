// The status dumps that one fleet check reads, in the order they were given: each argument in
// turn, a folder standing for its regular files in name order (not recursive), then the paths
// that a list names (--files-from), one a line or, NUL-separated, as `find -print0` writes
// them. Paths are handed out one at a time, so a list of a million dumps is never held whole.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/text_input.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// The machine a dump speaks for: its file name without the last extension ("WS-0142.txt"
// gives "WS-0142"; "a.b.txt" gives "a.b"; ".txt" stays ".txt", as does a name without a
// dot). Both separators count on Windows.
std::string MachineName(std::string_view path);

class DumpList {
 public:
  // `arguments` are dumps and folders of dumps; `list`, when there is one, a list of paths:
  // one a line (a carriage return before the line feed is dropped, empty lines are skipped)
  // or, with `null_separated`, each ended by a NUL byte.
  DumpList(std::vector<std::string> arguments, std::unique_ptr<ByteSource> list,
           bool null_separated);

  // The next dump's path; false when there is none left (or when reading the list failed:
  // list_error()).
  bool Next(std::string& path);
  // The errno value of a list that could not be opened or read to its end; 0 when none.
  int list_error() const { return list_ ? list_->error() : 0; }

 private:
  bool NextFromList(std::string& path);

  std::vector<std::string> arguments_;
  std::size_t next_argument_ = 0;
  // The folder being walked, and the names left in it.
  std::string folder_;
  std::vector<std::string> names_;
  std::size_t next_name_ = 0;
  std::unique_ptr<ByteSource> list_;
  std::optional<BlockInput> list_input_;
  char separator_;
};

}  // namespace halvecote
