#include "platform/command_line.hpp"

#include <cstddef>
#include <utility>

namespace halvecote::platform {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t at = 0;
  // The name must be a file's name, which holds no quote, so the runtime reads it simply:
  // what follows a closing quote directly already starts the first argument.
  std::u16string name;
  if (at < line.size() && line[at] == u'"') {
    ++at;
    while (at < line.size() && line[at] != u'"') {
      name += line[at++];
    }
    if (at < line.size()) {
      ++at;
    }
  } else {
    while (at < line.size() && !IsBlank(line[at])) {
      name += line[at++];
    }
  }
  args.push_back(std::move(name));

  bool quoted = false;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) {
      ++at;
    }
    if (at == line.size()) {
      break;
    }
    std::u16string arg;
    for (;;) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      bool keep = true;  // whether the character at `at` is part of the argument
      if (at < line.size() && line[at] == u'"') {
        const bool ends_argument = at + 1 == line.size() || IsBlank(line[at + 1]);
        if (quoted && ends_argument && backslashes % 2 == 1) {
          // A folder's trailing backslash before the closing quote, not an escaped quote.
          keep = false;
          quoted = false;
        } else {
          if (backslashes % 2 == 0) {
            if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
              ++at;  // the second of the two is the character
            } else {
              keep = false;
            }
            quoted = !quoted;
          }
          backslashes /= 2;
        }
      }
      arg.append(backslashes, u'\\');
      if (at == line.size() || (!quoted && IsBlank(line[at]))) {
        break;
      }
      if (keep) {
        arg += line[at];
      }
      ++at;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace halvecote::platform
