/*
 * Turns the command line's arguments and an optional list of paths into a stream of dump paths,
 * one for each successful call of Next. Next first drains the stack of open folders, then takes
 * the next argument, and turns to the list only when the arguments are used up.
 * FirstUnreadableArgument has to run before the first Next, which moves the arguments out as it
 * goes. The skip counts and the unreadable folders build up during the walk, so they are complete
 * only once Next has returned false.
 */
#include "fleet/dump_list.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/name_pattern.hpp"
#include "base/text.hpp"

namespace halvecote {

std::string MachineName(std::string_view path) { return std::string(MachineNameOf(path)); }

std::string_view MachineNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::kIsWindows ? "/\\" : "/");
  // The folder part goes first, so that a dot in it is not taken for an extension's: "a.b/host"
  // gives "host", not "a".
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return name;
}

namespace {

bool IsSeparator(char c) { return c == '/' || (platform::kIsWindows && c == '\\'); }

// The folder a path stands in: "." for a bare name.
std::string FolderOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) {
    --end;
  }
  if (end == 0) {
    return ".";
  }
  // The separator stays on: "in/a.txt" gives "in/", and "/a.txt" gives "/" rather than an empty
  // path.
  return path.substr(0, end);
}

}  // namespace

bool IsDumpName(std::string_view name) {
  constexpr std::array<std::string_view, 3> kScratchEndings = {"~", ".tmp", ".part"};
  if (name.starts_with('.') || EqualIgnoringCase(name, "desktop.ini") ||
      EqualIgnoringCase(name, "Thumbs.db")) {
    return false;
  }
  // Unlike the two desktop names above, the endings are compared with case: "x.tmp" is refused,
  // "x.TMP" is taken.
  return std::none_of(kScratchEndings.begin(), kScratchEndings.end(),
                      [&](std::string_view ending) { return name.ends_with(ending); });
}

DumpList::DumpList(std::vector<std::string> arguments, std::unique_ptr<ByteSource> list,
                   bool null_separated, FolderRules rules, FolderLister list_folder)
    : arguments_(std::move(arguments)),
      rules_(std::move(rules)),
      list_folder_(std::move(list_folder)),
      list_(std::move(list)),
      separator_(null_separated ? '\0' : '\n') {
  // A list that did not open gets no input, so NextFromList ends at once and list_error() still
  // holds the reason.
  if (list_ && list_->is_open()) {
    list_input_.emplace(*list_);
  }
}

std::optional<UnreadableFolder> DumpList::FirstUnreadableArgument() const {
  for (const std::string& argument : arguments_) {
    // Cleared so that a value left by an earlier call is not read as this listing's reason.
    errno = 0;
    if (std::optional<platform::FolderListing> listing = list_folder_(argument)) {
      // The walk starts with it: a folder of a million dumps is listed once.
      if (&argument == &arguments_.front() && next_argument_ == 0) {
        first_listing_ = std::move(listing);
      }
      continue;
    }
    int error = errno != 0 ? errno : ENOENT;
    if (error == ENOTDIR) {
      continue;  // a file: a dump
    }
    if (error == ENOENT && !argument.empty() && !IsSeparator(argument.back())) {
      errno = 0;
      if (list_folder_(FolderOf(argument))) {
        continue;  // a dump missing from its folder: a machine that sent nothing
      }
    }
    // The error is the argument's own, even when its parent folder was tried as well.
    return UnreadableFolder{argument, error};
  }
  return std::nullopt;
}

bool DumpList::Next(std::string& path) {
  while (true) {
    if (NextFromFolders(path)) {
      return true;
    }
    if (next_argument_ == arguments_.size()) {
      return NextFromList(path);
    }
    std::string& argument = arguments_[next_argument_++];
    errno = 0;
    std::optional<platform::FolderListing> entries =
        first_listing_ ? std::move(first_listing_) : list_folder_(argument);
    // Moving out of an optional leaves it engaged; without the reset the next argument would be
    // given this spent listing instead of its own.
    first_listing_.reset();
    if (!entries) {
      // A file, or what cannot be listed: checked as a dump, whose reading then says why.
      path = std::move(argument);
      return true;
    }
    Level& level = levels_.emplace_back();
    level.folder = std::move(argument);
    platform::EndWithSeparator(level.folder);
    level.entries = std::move(*entries);
  }
}

bool DumpList::NextFromFolders(std::string& path) {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    platform::FolderEntry entry;
    if (!level.entries.Next(entry)) {
      // A listing that broke off is a part of the fleet not checked.
      if (const int error = level.entries.error(); error != 0) {
        std::string folder = std::move(level.folder);
        // Drops the separator added for the walk, but keeps a root folder "/" from becoming empty.
        if (folder.size() > 1) {
          folder.pop_back();
        }
        unreadable_folders_.push_back({std::move(folder), error});
      }
      levels_.pop_back();
      continue;
    }
    if (entry.folder) {
      // A link to a folder may lead back up the walk, and the hidden folders are the tools'.
      if (!rules_.recursive || entry.link || entry.hidden || entry.name.starts_with('.')) {
        ++skipped_folders_;
        continue;
      }
      std::string folder = level.folder + entry.name;
      errno = 0;
      std::optional<platform::FolderListing> entries = list_folder_(folder);
      if (!entries) {
        unreadable_folders_.push_back({std::move(folder), errno != 0 ? errno : EIO});
        continue;
      }
      // `level` is not used past this point: the new level may move it.
      platform::EndWithSeparator(folder);
      levels_.push_back({std::move(folder), std::move(*entries)});
      continue;
    }
    // The pattern is held against the bare file name, not the path; subfolders are walked whatever
    // they are called.
    if (entry.hidden || !IsDumpName(entry.name) ||
        (rules_.include &&
         !MatchesNamePattern(*rules_.include, entry.name, platform::kIsWindows))) {
      ++skipped_files_;
      continue;
    }
    path = level.folder;
    path.append(entry.name);
    return true;
  }
  return false;
}

bool DumpList::NextFromList(std::string& path) {
  if (!list_input_) {
    return false;
  }
  while (true) {
    std::string_view pending = list_input_->Pending();
    // An empty view may hold a null pointer, which memchr must not be given.
    const auto* end =
        pending.empty()
            ? nullptr
            : static_cast<const char*>(std::memchr(pending.data(), separator_, pending.size()));
    std::string_view entry;
    if (end != nullptr) {
      entry = pending.substr(0, static_cast<std::size_t>(end - pending.data()));
      // The extra byte is the separator: for "a.txt" and a line feed, 5 + 1 = 6 bytes go.
      list_input_->Consume(entry.size() + 1);
    } else if (list_input_->ReadMore()) {
      // More input arrived, so the search starts over on all that is pending, including the part
      // of a path already there.
      continue;
    } else if (!pending.empty() && !list_input_->failed()) {
      // Taken only at a clean end: after a failed read the tail may be a path cut short, and is
      // dropped.
      entry = pending;  // a last path without its separator
      list_input_->Consume(entry.size());
    } else {
      return false;
    }
    // With NUL separators a carriage return is part of the file's name and stays.
    if (separator_ == '\n' && entry.ends_with('\r')) {
      entry.remove_suffix(1);
    }
    if (!entry.empty()) {
      path.assign(entry);
      return true;
    }
  }
}

}  // namespace halvecote
