#include "check/program.hpp"

#include <utility>

#include "check/compliance_check.hpp"
#include "check/report.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"

namespace halvecote {

namespace {

constexpr std::string_view kUsage =
    "Usage: halvecote-check [OPTION]... [STATUS-FILE [ENGINE [PRODUCT [SIGNATURE "
    "[NIS-ENGINE]]]]]\n"
    "Checks the anti-malware status in STATUS-FILE against the definition file and reference\n"
    "versions, lists the attributes that are not compliant and exits with their number.\n"
    "\n"
    "  -h, --help              print this help and exit\n"
    "      --version           print the version and exit\n"
    "      --report-newer      also list attributes newer than desired (not counted)\n"
    "      --                  end of options: a STATUS-FILE that begins with '-' goes after it\n"
    "\n"
    "Exit status: 0 all compliant; 1-63 number of attributes listed; 64 usage error;\n"
    "66 an input file could not be read; 74 the output could not be written.\n";

// Applies one option to `options`; false when it is no option of the program.
bool ApplyOption(std::string_view option, Options& options) {
  if (option == "-h" || option == "--help" || (platform::kIsWindows && option == "/?")) {
    options.help = true;
  } else if (option == "--version") {
    options.version = true;
  } else if (option == "--report-newer") {
    options.report_newer = true;
  } else {
    return false;
  }
  return true;
}

bool IsOption(std::string_view arg) {
  return arg.starts_with('-') || (platform::kIsWindows && arg == "/?");
}

}  // namespace

std::string_view UsageText() { return kUsage; }

CommandLine ParseCommandLine(std::span<const std::string> args, std::string default_status_path) {
  CommandLine command_line;
  std::size_t first_positional = 0;
  for (; first_positional < args.size() && IsOption(args[first_positional]); ++first_positional) {
    const std::string& arg = args[first_positional];
    if (arg == "--") {
      ++first_positional;
      break;
    }
    if (!ApplyOption(arg, command_line.options) && command_line.error.empty()) {
      // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug
      // 105329).
      std::string& error = command_line.error;
      error.append(kProgramName).append(": unknown option '").append(arg);
      error.append("' (see ").append(kProgramName).append(" --help)");
    }
  }
  command_line.arguments =
      ParseArguments(args.subspan(first_positional), std::move(default_status_path));
  return command_line;
}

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

int ExitStatus(const ComplianceCheck& check) {
  return check.definitions_unreadable() ? kExitInputUnreadable : check.older_count();
}

int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err) {
  InputFiles files = DefaultInputFiles(environment.data_folder);
  CommandLine command_line = ParseCommandLine(args, files.status.path);
  if (!command_line.error.empty()) {
    err.WriteLine(command_line.error);
    err.Flush();
    return kExitUsage;
  }
  const Options& options = command_line.options;
  if (options.help || options.version) {
    if (options.help) {
      out.Write(kUsage);
    } else {
      out.Write(kProgramName);
      out.WriteLine(" ", kVersion);
    }
    out.Flush();
    return 0;
  }
  files.status.path = std::move(command_line.arguments.status_path);
  ComplianceCheck check(std::move(files), std::move(command_line.arguments.references), out);
  check.RunCheck(environment.now);
  WriteReport(check, options.report_newer, out);
  out.Flush();
  return ExitStatus(check);
}

}  // namespace halvecote
