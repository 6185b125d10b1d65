// The program under test is the Linux one, built beside the tests.

#include "check/compliance_check.hpp"
#include "check/report.hpp"
#include "halvecote_config.hpp"
#include "test_util.hpp"

namespace halvecote::testing {

ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  std::vector<std::string> command = {HALVECOTE_CHECK_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(folder, command, environment);
}

ProgramResult RunProgramAt(const std::string& folder, const std::vector<std::string>& args,
                           const char* zone, std::int64_t now) {
  std::vector<const char*> argv = {HALVECOTE_CHECK_BINARY};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  const Arguments arguments = ParseArguments(static_cast<int>(argv.size()), argv.data());
  TextOutput out;
  ComplianceCheck check(out);
  // The default paths are relative to the program's working folder, which here is `folder`.
  check.definition_path = DefaultFilePath(folder, "Vantorel.cfg");
  check.reference_path = DefaultFilePath(folder, "Brenmoor.cfg");
  check.StatusPath = args.empty() ? DefaultFilePath(folder, "Brenmoor.txt") : arguments.status_path;
  check.references = arguments.references;
  const ScopedTimeZone time_zone(zone);
  check.RunCheck(now);
  const int listed = WriteReport(check, out);
  return {out.text(), ExitStatus(check, listed)};
}

std::string DefaultFilePath(const std::string& folder, const std::string& name) {
  // Off Windows the default folder is a prefix of the file name in the working folder.
  return folder + "/" + std::string(kDataFolder) + name;
}

std::string ProgramPath(const std::string& folder, const std::string& name) {
  return DefaultFilePath(folder, name);
}

}  // namespace halvecote::testing
