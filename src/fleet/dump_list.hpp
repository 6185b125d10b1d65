// The status dumps that one fleet check reads, in the order they were given: each argument in
// turn, a folder standing for its regular files in name order (its subfolders too, where they
// come in that order, with --recursive), then the paths that a list names (--files-from), one
// a line or, NUL-separated, as `find -print0` writes them. Paths are handed out one at a time,
// so a list of a million dumps is never held whole.
//
// Of a folder's files, those that are no dump are skipped and counted: what an editor, a
// copy or the desktop leaves beside the dumps (IsDumpName), and on Windows the hidden and
// system files. A file named on the command line or in a list is taken as given.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/text_input.hpp"
#include "platform/byte_source.hpp"
#include "platform/system.hpp"

namespace halvecote {

// The machine a dump speaks for: its file name without the last extension ("WS-0142.txt"
// gives "WS-0142"; "a.b.txt" gives "a.b"; ".txt" stays ".txt", as does a name without a
// dot). Both separators count on Windows.
std::string MachineName(std::string_view path);
// The same, as a part of `path`.
std::string_view MachineNameOf(std::string_view path);

// Whether a file that a folder holds may be a dump: not when its name begins with '.' (hidden
// on POSIX, and the editors' and copiers' scratch files), ends in '~', ".tmp" or ".part", or
// is "desktop.ini" or "Thumbs.db" in any case, which Windows' desktop leaves.
bool IsDumpName(std::string_view name);

// How the folders among the arguments are read.
struct FolderRules {
  // --include: only the files whose name matches this pattern (base/name_pattern.hpp).
  std::optional<std::string> include;
  bool recursive = false;  // walk the subfolders too, rather than skip them
};

// A folder's entries, as platform::ListFolder gives them, with errno set when there are none.
using FolderLister =
    std::function<std::optional<platform::FolderListing>(const std::string& folder)>;

// A folder, or an argument that names nothing there, that cannot be read, and why.
struct UnreadableFolder {
  std::string path;
  int error = 0;  // an errno value
};

class DumpList {
 public:
  // `arguments` are dumps and folders of dumps; `list`, when there is one, a list of paths:
  // one a line (a carriage return before the line feed is dropped, empty lines are skipped)
  // or, with `null_separated`, each ended by a NUL byte.
  DumpList(std::vector<std::string> arguments, std::unique_ptr<ByteSource> list,
           bool null_separated, FolderRules rules = {},
           FolderLister list_folder = platform::ListFolder);

  // The first argument that is no folder that can be listed and no dump either: a folder
  // missing, mistyped or closed to the reader, which would otherwise pass for one machine
  // whose dump is missing. A missing argument is a dump that did not arrive when the folder
  // it names stands there; it is a folder when it ends in a separator.
  std::optional<UnreadableFolder> FirstUnreadableArgument() const;

  // The next dump's path; false when there is none left (or when reading the list failed:
  // list_error()).
  bool Next(std::string& path);
  // The errno value of a list that could not be opened or read to its end; 0 when none.
  int list_error() const { return list_ ? list_->error() : 0; }
  // The subfolders that --recursive could not list, and the folders whose listing broke off,
  // in the order met.
  const std::vector<UnreadableFolder>& unreadable_folders() const { return unreadable_folders_; }
  // What the folders held that was not taken: files that are no dump or do not match
  // --include, and subfolders not walked.
  std::size_t skipped_files() const { return skipped_files_; }
  std::size_t skipped_folders() const { return skipped_folders_; }

 private:
  // A folder being walked: its path, ending in a separator, and its entries left.
  struct Level {
    std::string folder;
    platform::FolderListing entries;
  };

  bool NextFromFolders(std::string& path);
  bool NextFromList(std::string& path);

  std::vector<std::string> arguments_;
  std::size_t next_argument_ = 0;
  FolderRules rules_;
  FolderLister list_folder_;
  std::vector<Level> levels_;  // the folders being walked, innermost last
  // The first argument's listing, as FirstUnreadableArgument found it, for the walk to start
  // with.
  mutable std::optional<platform::FolderListing> first_listing_;
  std::vector<UnreadableFolder> unreadable_folders_;
  std::size_t skipped_files_ = 0;
  std::size_t skipped_folders_ = 0;
  std::unique_ptr<ByteSource> list_;
  std::optional<BlockInput> list_input_;
  char separator_;
};

}  // namespace halvecote
