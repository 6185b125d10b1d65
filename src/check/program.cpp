#include "check/program.hpp"

#include <utility>

#include "check/compliance_check.hpp"
#include "check/json_report.hpp"
#include "check/nagios_report.hpp"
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
    "      --format=FORMAT     text (default), json or nagios\n"
    "      --                  end of options: a STATUS-FILE that begins with '-' goes after it\n"
    "\n"
    "Exit status: 0 all compliant; 1-63 number of attributes listed; 64 usage error;\n"
    "66 an input file could not be read; 74 the output could not be written.\n"
    "With --format=nagios: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n";

constexpr std::string_view kFormatOption = "--format";

constexpr std::pair<std::string_view, OutputFormat> kFormatNames[] = {
    {"text", OutputFormat::kText},
    {"json", OutputFormat::kJson},
    {"nagios", OutputFormat::kNagios},
};

// Applies "--format=NAME"; the usage error when NAME is no format, else an empty text.
std::string ApplyFormat(std::string_view name, Options& options) {
  for (const auto& [known, format] : kFormatNames) {
    if (name == known) {
      options.format = format;
      return {};
    }
  }
  std::string error = "unknown format '";
  error.append(name).append("': use text, json or nagios");
  return error;
}

// Applies one option to `options`; the usage error when it is no option of the program or
// lacks its value, else an empty text.
std::string ApplyOption(std::string_view option, Options& options) {
  if (option == "-h" || option == "--help" || (platform::kIsWindows && option == "/?")) {
    options.help = true;
  } else if (option == "--version") {
    options.version = true;
  } else if (option == "--report-newer") {
    options.report_newer = true;
  } else if (option.starts_with(kFormatOption) && option.substr(kFormatOption.size(), 1) == "=") {
    return ApplyFormat(option.substr(kFormatOption.size() + 1), options);
  } else if (option == kFormatOption) {
    return "option '--format' needs a value: --format=text, json or nagios";
  } else {
    std::string error = "unknown option '";
    error.append(option).append("'");
    return error;
  }
  return {};
}

bool IsOption(std::string_view arg) {
  return arg.starts_with('-') || (platform::kIsWindows && arg == "/?");
}

// "halvecote-check: <what>: <the system's reason>" on standard error.
void WriteDiagnostic(TextOutput& err, std::string_view what, int error) {
  err.Write(kProgramName);
  err.Write(": ");
  err.Write(what);
  err.WriteLine(": ", platform::ErrorText(error));
}

// Standard output names the file that could not be read, in its reader's turn; the person
// running the program also needs to know why: missing, a folder, no permission.
void ReportUnreadableFiles(const InputFiles& files, TextOutput& err) {
  for (const InputFile* file : {&files.references, &files.definitions, &files.status}) {
    if (!file->read) {
      WriteDiagnostic(err, DisplayedPath(file->path), file->error);
    }
  }
}

// Hands the output over and returns `status`, unless the output could not be written: a
// scheduled job must not take a report it never got for a clean machine.
int Finish(int status, TextOutput& out, TextOutput& err) {
  if (!out.Flush()) {
    WriteDiagnostic(err, "standard output", out.error());
    status = kExitOutputFailed;
  }
  err.Flush();
  return status;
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
    const std::string error = ApplyOption(arg, command_line.options);
    if (!error.empty() && command_line.error.empty()) {
      // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug
      // 105329).
      command_line.error.append(error).append(" (see ").append(kProgramName).append(" --help)");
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
  const bool unreadable = check.definitions_unreadable() || check.status_unreadable();
  return unreadable ? kExitInputUnreadable : check.older_count();
}

int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err) {
  InputFiles files = DefaultInputFiles(environment.data_folder);
  CommandLine command_line = ParseCommandLine(args, files.status.path);
  const Options& options = command_line.options;
  if (!command_line.error.empty()) {
    // A monitoring agent shows the plugin's first line and acts on its state; some add
    // standard error to that line, so the reason is given once, there.
    if (options.format == OutputFormat::kNagios) {
      return Finish(WriteNagiosUnknown(command_line.error, out), out, err);
    }
    std::string line(kProgramName);
    line.append(": ").append(command_line.error);
    err.WriteLine(line);
    return Finish(kExitUsage, out, err);
  }
  if (options.help || options.version) {
    if (options.help) {
      out.Write(kUsage);
    } else {
      out.Write(kProgramName);
      out.WriteLine(" ", kVersion);
    }
    return Finish(0, out, err);
  }
  files.status.path = std::move(command_line.arguments.status_path);
  // The text report follows the readers' messages on the same stream; the other formats keep
  // standard output for themselves and place the messages, or leave them out.
  TextOutput kept_messages;
  TextOutput& messages = options.format == OutputFormat::kText ? out : kept_messages;
  ComplianceCheck check(std::move(files), std::move(command_line.arguments.references),
                        environment.zone, messages);
  check.RunCheck(environment.now);
  // The plugin's first line already names an unreadable file and its reason.
  if (options.format != OutputFormat::kNagios) {
    ReportUnreadableFiles(check.files(), err);
  }
  int status = ExitStatus(check);
  switch (options.format) {
    case OutputFormat::kText:
      WriteReport(check, options.report_newer, out);
      break;
    case OutputFormat::kJson:
      WriteJsonReport(check, {platform::HostName(), environment.now, kept_messages.text(), status},
                      out);
      break;
    case OutputFormat::kNagios:
      status = WriteNagiosReport(check, out);
      break;
  }
  return Finish(status, out, err);
}

}  // namespace halvecote
