// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.hpp"
#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "platform/command_line.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"

// The arguments come from the wide command line, which holds any file name (a narrow one
// would go through the ANSI code page), split by the program itself rather than by the C
// runtime: the runtime reads "C:\My Policy\" as an escaped quote and runs the folder into the
// next argument (see platform/command_line.hpp).
int wmain(int /*argc*/, wchar_t** /*argv*/) {
  std::set_terminate(halvecote::EndOnUncaughtException);
  try {
    const std::wstring_view line = GetCommandLineW();
    const std::vector<std::u16string> split =
        halvecote::platform::SplitCommandLine(std::u16string(line.begin(), line.end()));
    std::vector<std::string> args;
    for (std::size_t i = 1; i < split.size(); ++i) {
      args.push_back(halvecote::Utf16ToUtf8(split[i]));
    }
    halvecote::FileOutput out(halvecote::platform::kStandardOutput);
    halvecote::FileOutput err(halvecote::platform::kStandardError);
    return halvecote::RunProgram(
        args,
        {halvecote::platform::Now(), halvecote::kDataFolder, halvecote::platform::SystemTimeZone()},
        out, err);
  } catch (const std::bad_alloc&) {
    return halvecote::ReportOutOfMemory();
  }
}
