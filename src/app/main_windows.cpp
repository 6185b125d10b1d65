#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"

// A narrow main would get its arguments in the ANSI code page, which cannot hold every file
// name; the wide command line can, and the rest of the program takes it as UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    args.push_back(halvecote::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
  }
  halvecote::FileOutput out(halvecote::platform::kStandardOutput);
  halvecote::FileOutput err(halvecote::platform::kStandardError);
  return halvecote::RunProgram(
      args,
      {halvecote::platform::Now(), halvecote::kDataFolder, halvecote::platform::SystemTimeZone()},
      out, err);
}
