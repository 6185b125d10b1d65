#include "check/program.hpp"

#include <utility>

#include "check/compliance_check.hpp"
#include "check/report.hpp"

namespace halvecote {

Arguments ParseArguments(std::span<const std::string> args, std::string default_status_path) {
  Arguments arguments;
  arguments.status_path = std::move(default_status_path);
  std::string* const targets[] = {
      &arguments.status_path,
      &arguments.references.engine_ver,
      &arguments.references.product_ver,
      &arguments.references.signature_ver,
      &arguments.references.nis_engine_ver,
  };
  for (std::size_t i = 0; i < args.size() && i < std::size(targets); ++i) {
    *targets[i] = args[i];
  }
  return arguments;
}

int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out) {
  InputFiles files = DefaultInputFiles(environment.data_folder);
  Arguments arguments = ParseArguments(args, files.status.path);
  files.status.path = std::move(arguments.status_path);
  ComplianceCheck check(std::move(files), std::move(arguments.references), out);
  check.RunCheck(environment.now);
  const int listed = WriteReport(check, false, out);
  out.Flush();
  return check.definitions_unreadable() ? kExitInputUnreadable : listed;
}

}  // namespace halvecote
