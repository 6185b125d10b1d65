// The program under test is the Linux one, built beside the tests.
#include <unistd.h>

#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote::test {

// Runs the Linux program for the tests in two ways: as a child process through RunCommand, or
// inside the test process, where the test sets the moment and the time zone and both output
// streams are collected as strings.
const bool kWindowsProgram = false;

ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, Output output) {
  // The built-in folder is the system's; each test names its own scratch folder instead.
  std::vector<std::string> command = {HALVECOTE_CHECK_BINARY, "--data-dir=" + folder + "/"};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(folder, command, environment, output);
}

ProgramResult RunProgramAt(const std::string& folder, const std::vector<std::string>& args,
                           const char* zone, std::int64_t now) {
  const std::string data_folder = folder + "/";
  // Must precede the MachineTimeZone() call below and outlive the run, so that both see the test's
  // zone.
  const ScopedTimeZone time_zone(zone);
  StringOutput out;
  StringOutput err;
  // Unqualified, the name would find this namespace's own RunProgram first, which starts a
  // process.
  const int status =
      halvecote::RunProgram(args, {now, data_folder, platform::MachineTimeZone()}, out, err);
  return {out.text(), err.text(), status};
}

const char* ProgramZone(const char* database_name, const char* /*windows_form*/) {
  return database_name;
}

std::string DefaultFilePath(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

// Test and program share one file system here, so both name a file alike.
std::string ProgramPath(const std::string& folder, const std::string& name) {
  return DefaultFilePath(folder, name);
}

std::string ExpectedHostName() {
  // The zeroed extra byte, never offered to gethostname, keeps even a 256-byte name terminated.
  char name[256 + 1] = {};
  return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace halvecote::test
