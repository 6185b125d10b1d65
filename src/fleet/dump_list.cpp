/*
 * Hands out dump paths one per call, from three sources in turn: names left in the current folder,
 * then the next argument, then the list. The position in each only moves forward, so a list is
 * walked once. Nothing here locks, so threads sharing it must take turns, as the fleet check's
 * workers do under their mutex.
 */
#include "fleet/dump_list.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system.hpp"

namespace halvecote {

std::string MachineName(std::string_view path) {
  // Off Windows a backslash is an ordinary character of a name: "a\b.txt" gives "a\b".
  const std::size_t slash = path.find_last_of(platform::kIsWindows ? "/\\" : "/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

DumpList::DumpList(std::vector<std::string> arguments, std::unique_ptr<ByteSource> list,
                   bool null_separated)
    : arguments_(std::move(arguments)),
      list_(std::move(list)),
      separator_(null_separated ? '\0' : '\n') {
  // Without an open list there is no input, and NextFromList ends at once.
  if (list_ && list_->is_open()) {
    list_input_.emplace(*list_);
  }
}

bool DumpList::Next(std::string& path) {
  while (true) {
    if (next_name_ < names_.size()) {
      path = folder_;
      path.append(names_[next_name_++]);
      return true;
    }
    if (next_argument_ == arguments_.size()) {
      return NextFromList(path);
    }
    std::string& argument = arguments_[next_argument_++];
    errno = 0;
    std::optional<std::vector<std::string>> names = platform::RegularFilesIn(argument);
    if (!names) {
      // A file, or what cannot be listed: checked as a dump, whose reading then says why.
      path = std::move(argument);
      return true;
    }
    folder_ = std::move(argument);
    platform::EndWithSeparator(folder_);
    // An empty folder gives no path: the loop just goes on to the next argument.
    names_ = std::move(*names);
    next_name_ = 0;
  }
}

bool DumpList::NextFromList(std::string& path) {
  if (!list_input_) {
    return false;
  }
  while (true) {
    std::string_view pending = list_input_->Pending();
    const auto* end =
        pending.empty()
            ? nullptr
            : static_cast<const char*>(std::memchr(pending.data(), separator_, pending.size()));
    std::string_view entry;
    if (end != nullptr) {
      entry = pending.substr(0, static_cast<std::size_t>(end - pending.data()));
      // The entry still points into the input's block, so it must be copied out before more is
      // read.
      list_input_->Consume(entry.size() + 1);
    } else if (list_input_->ReadMore()) {
      continue;
    } else if (!pending.empty() && !list_input_->failed()) {
      entry = pending;  // a last path without its separator
      list_input_->Consume(entry.size());
    } else {
      return false;
    }
    // With NUL separators a trailing carriage return belongs to the name and stays.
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
