// The program under test is the Linux one, built beside the tests.
#include <unistd.h>

#include "check/program.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"
#include "test_util.hpp"

namespace halvecote::test {

const bool kWindowsProgram = false;

ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, Output output) {
  std::vector<std::string> command = {HALVECOTE_CHECK_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(folder, command, environment, output);
}

ProgramResult RunProgramAt(const std::string& folder, const std::vector<std::string>& args,
                           const char* zone, std::int64_t now) {
  // The default paths are relative to the program's working folder, which here is `folder`.
  const std::string data_folder = folder + "/" + std::string(kDataFolder);
  const ScopedTimeZone time_zone(zone);
  TextOutput out;
  TextOutput err;
  const int status =
      halvecote::RunProgram(args, {now, data_folder, platform::SystemTimeZone()}, out, err);
  return {out.text(), err.text(), status};
}

const char* ProgramZone(const char* database_name, const char* /*windows_form*/) {
  return database_name;
}

std::string DefaultFilePath(const std::string& folder, const std::string& name) {
  // Off Windows the default folder is a prefix of the file name in the working folder.
  return folder + "/" + std::string(kDataFolder) + name;
}

std::string ProgramPath(const std::string& folder, const std::string& name) {
  return DefaultFilePath(folder, name);
}

std::string ExpectedHostName() {
  char name[256 + 1] = {};
  return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace halvecote::test
