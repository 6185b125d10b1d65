// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.hpp"
#include "cli/program.hpp"
#include "platform/command_line.hpp"

// The arguments come from the wide command line, which holds any file name (a narrow one
// would go through the ANSI code page), split by the program itself rather than by the C
// runtime: the runtime reads "C:\My Policy\" as an escaped quote and runs the folder into the
// next argument (see platform/command_line.hpp).
int wmain(int /*argc*/, wchar_t** /*argv*/) {
  return halvecote::RunFromEntryPoint([] {
    const std::wstring_view line = GetCommandLineW();
    const std::vector<std::u16string> split =
        halvecote::platform::SplitCommandLine(std::u16string(line.begin(), line.end()));
    std::vector<std::string> args;
    for (std::size_t i = 1; i < split.size(); ++i) {
      args.push_back(halvecote::Utf16ToUtf8(split[i]));
    }
    return args;
  });
}
