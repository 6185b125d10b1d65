#include "cli/program.hpp"

#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "check/compliance_check.hpp"
#include "halvecote_config.hpp"
#include "lint/definition_lint.hpp"
#include "platform/system.hpp"
#include "report/json_report.hpp"
#include "report/nagios_report.hpp"
#include "report/prometheus_report.hpp"
#include "report/text_report.hpp"

namespace halvecote {

std::string UsageText(std::string_view folder) {
  std::string usage =
      "Usage: halvecote-check [OPTION]... [STATUS-FILE [ENGINE [PRODUCT [SIGNATURE "
      "[NIS-ENGINE]]]]]\n"
      "Checks the anti-malware status in STATUS-FILE against the definition file and reference\n"
      "versions, lists the attributes that are not compliant and exits with their number.\n"
      "\n"
      "Files, read from ";
  usage.append(folder).append(
      " unless --data-dir names another folder:\n"
      "  Vantorel.cfg            the definition file: the attributes to check, and how\n"
      "  Brenmoor.cfg            the reference version file\n"
      "  Brenmoor.txt            the status file, unless STATUS-FILE names another\n"
      "\n"
      "Options, which may stand anywhere on the command line:\n"
      "  -h, --help              print this help and exit\n"
      "  -V, --version           print the version and exit\n"
      "      --report-newer      also list attributes newer than desired (not counted)\n"
      "      --check-definitions check the definition and reference version files instead:\n"
      "                          print each problem as FILE:LINE: NAME: PROBLEM, read no\n"
      "                          status file, exit with 0 (none) or 65 (some)\n"
      "      --format=FORMAT     text (default), json, nagios or prometheus\n"
      "      --output=FILE       write the report to FILE instead of standard output,\n"
      "                          replacing it only once the new one is whole\n"
      "      --data-dir=FOLDER   read the files from FOLDER\n"
      "      --max-age=DURATION  check nothing when the status file was last written longer\n"
      "                          ago than DURATION (90m, 26h, 7d) and exit with 65\n"
      "      --                  end of options: a STATUS-FILE that begins with '-' goes after it\n"
      "\n"
      "Exit status: 0 all compliant; 1-63 number of attributes listed; 64 usage error;\n"
      "65 status file too old; 66 an input file could not be read;\n"
      "74 the output could not be written.\n"
      "With --format=nagios: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n");
  return usage;
}

namespace {

constexpr std::pair<std::string_view, OutputFormat> kFormatNames[] = {
    {"text", OutputFormat::kText},
    {"json", OutputFormat::kJson},
    {"nagios", OutputFormat::kNagios},
    {"prometheus", OutputFormat::kPrometheus},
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
  error.append(name).append("': use text, json, nagios or prometheus");
  return error;
}

// Applies "--data-dir=FOLDER"; the folder ends in a separator, so file names follow it.
std::string ApplyDataDir(std::string_view folder, Options& options) {
  if (folder.empty()) {
    return "option '--data-dir' needs a folder: --data-dir=FOLDER";
  }
  std::string& data_dir = options.data_dir.emplace(folder);
  const bool has_separator =
      data_dir.ends_with('/') || (platform::kIsWindows && data_dir.ends_with('\\'));
  if (!has_separator) {
    data_dir += platform::kIsWindows ? '\\' : '/';
  }
  return {};
}

// Applies "--output=FILE".
std::string ApplyOutput(std::string_view file, Options& options) {
  if (file.empty()) {
    return "option '--output' needs a file: --output=FILE";
  }
  options.output.emplace(file);
  return {};
}

// Applies "--max-age=DURATION"; the usage error when DURATION is no positive whole number of
// minutes, hours or days.
std::string ApplyMaxAge(std::string_view duration, Options& options) {
  const std::optional<std::int64_t> seconds = ParseDuration(duration);
  if (!seconds) {
    std::string error = "invalid duration '";
    error.append(duration).append("': use minutes, hours or days, as in 90m, 26h or 7d");
    return error;
  }
  options.max_age = *seconds;
  return {};
}

// The options that take a value after '='.
struct ValueOption {
  std::string_view name;
  std::string_view missing;  // the usage error when the value is left out
  std::string (*apply)(std::string_view value, Options& options);
};
constexpr ValueOption kValueOptions[] = {
    {"--format", "option '--format' needs a value: --format=text, json, nagios or prometheus",
     ApplyFormat},
    {"--data-dir", "option '--data-dir' needs a folder: --data-dir=FOLDER", ApplyDataDir},
    {"--max-age", "option '--max-age' needs a duration: --max-age=26h", ApplyMaxAge},
    {"--output", "option '--output' needs a file: --output=FILE", ApplyOutput},
};

// Applies one option to `options`; the usage error when it is no option of the program or
// lacks its value, else an empty text.
std::string ApplyOption(std::string_view option, Options& options) {
  if (option == "-h" || option == "--help" || (platform::kIsWindows && option == "/?")) {
    options.help = true;
    return {};
  }
  if (option == "-V" || option == "--version") {
    options.version = true;
    return {};
  }
  if (option == "--report-newer") {
    options.report_newer = true;
    return {};
  }
  if (option == "--check-definitions") {
    options.check_definitions = true;
    return {};
  }
  for (const ValueOption& known : kValueOptions) {
    if (option == known.name) {
      return std::string(known.missing);
    }
    if (option.starts_with(known.name) && option.substr(known.name.size(), 1) == "=") {
      return known.apply(option.substr(known.name.size() + 1), options);
    }
  }
  std::string error = "unknown option '";
  error.append(option).append("'");
  return error;
}

bool IsOption(std::string_view arg) {
  return arg.starts_with('-') || (platform::kIsWindows && arg == "/?");
}

// "halvecote-check: <what>: <reason>" on standard error.
void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason) {
  err.Write(kProgramName);
  err.Write(": ");
  err.Write(what);
  err.WriteLine(": ", reason);
}

// Standard output names the file that could not be read, in its reader's turn; the person
// running the program also needs to know why: missing, a folder, no permission.
void ReportUnreadableFiles(const CheckOutcome& outcome, TextOutput& err) {
  for (const FileOutcome& file : outcome.files) {
    if (file.reason) {
      WriteDiagnostic(err, file.shown_path, *file.reason);
    }
  }
}

// The report's file. The report is written to a new file beside it, which then replaces it in
// one step: a collector that reads the file while a check runs, or after one that failed,
// finds a whole report, the old one or the new one, never a part.
class ReportFile {
 public:
  explicit ReportFile(std::string path) : path_(std::move(path)) {}
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // A run that ends before Commit leaves nothing behind.
  ~ReportFile() {
    if (file_ >= 0) {
      output_.reset();
      platform::CloseFile(file_);
      platform::RemoveFile(temporary_);
    }
  }

  const std::string& path() const { return path_; }

  // Creates the new file; 0 or an errno value.
  int Open() {
    // A name of this run's own, so two runs never write into one file; a number more when a
    // run that ended without tidying up left one of that name behind.
    constexpr int kTries = 100;
    const std::string stem = path_ + "." + std::to_string(platform::ProcessId());
    for (int attempt = 0; attempt < kTries; ++attempt) {
      std::string name = stem;
      if (attempt > 0) {
        name.append("-").append(std::to_string(attempt));
      }
      // Not the report's own ending: a collector that reads every "*.prom" file of the folder
      // must not read this one half written.
      name.append(".tmp");
      errno = 0;
      file_ = platform::CreateForWriting(name);
      if (file_ >= 0) {
        temporary_ = std::move(name);
        output_.emplace(file_);
        return 0;
      }
      if (errno != EEXIST) {
        break;
      }
    }
    return errno != 0 ? errno : EEXIST;
  }
  TextOutput& output() { return *output_; }

  // Writes what is left and replaces the file with the new one; 0, or the errno value of the
  // first step that failed, and then the file is left as it was.
  int Commit() {
    int error = output_->Flush() ? 0 : output_->error();
    output_.reset();
    const int closed = platform::SyncAndClose(file_);
    file_ = -1;
    if (error == 0) {
      error = closed;
    }
    if (error == 0) {
      error = platform::RenameOver(temporary_, path_);
    }
    if (error != 0) {
      platform::RemoveFile(temporary_);
    }
    return error;
  }

 private:
  std::string path_;
  std::string temporary_;
  int file_ = -1;
  std::optional<FileOutput> output_;
};

// Hands the output over and returns `status`, unless the output could not be written: a
// scheduled job must not take a report it never got for a clean machine.
int Finish(int status, TextOutput& out, TextOutput& err) {
  if (!out.Flush()) {
    WriteDiagnostic(err, "standard output", platform::ErrorText(out.error()));
    status = kExitOutputFailed;
  }
  err.Flush();
  return status;
}

// Replaces the report's file, then hands the rest over as Finish does.
int FinishFile(int status, ReportFile& file, TextOutput& out, TextOutput& err) {
  if (const int error = file.Commit(); error != 0) {
    WriteDiagnostic(err, file.path(), platform::ErrorText(error));
    status = kExitOutputFailed;
  }
  return Finish(status, out, err);
}

}  // namespace

std::optional<std::int64_t> ParseDuration(std::string_view text) {
  constexpr std::pair<char, std::int64_t> kUnits[] = {{'m', 60}, {'h', 3600}, {'d', 86400}};
  if (text.size() < 2) {
    return std::nullopt;
  }
  const char unit = text.back();
  const std::string_view digits = text.substr(0, text.size() - 1);
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc{} || end != digits.data() + digits.size() || count <= 0) {
    return std::nullopt;
  }
  for (const auto& [name, seconds] : kUnits) {
    // Beyond a hundred thousand years a duration says nothing a smaller one would not.
    if (unit == name && count <= kLongestDuration / seconds) {
      return count * seconds;
    }
  }
  return std::nullopt;
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine command_line;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended || !IsOption(arg)) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::string error = ApplyOption(arg, command_line.options);
    if (!error.empty() && command_line.error.empty()) {
      // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug
      // 105329).
      command_line.error.append(error).append(" (see ").append(kProgramName).append(" --help)");
    }
  }
  // The check of the files has no state of a machine for a monitoring agent to act on.
  if (command_line.options.check_definitions &&
      command_line.options.format == OutputFormat::kNagios && command_line.error.empty()) {
    command_line.error.append("option '--check-definitions' has no nagios form: use text or json")
        .append(" (see ")
        .append(kProgramName)
        .append(" --help)");
  }
  command_line.arguments = ParseArguments(positional);
  return command_line;
}

Arguments ParseArguments(std::span<const std::string> args) {
  Arguments arguments;
  if (!args.empty()) {
    arguments.status_path = args[0];
  }
  std::string* const targets[] = {
      &arguments.references.engine_ver,
      &arguments.references.product_ver,
      &arguments.references.signature_ver,
      &arguments.references.nis_engine_ver,
  };
  for (std::size_t i = 1; i < args.size() && i <= std::size(targets); ++i) {
    *targets[i - 1] = args[i];
  }
  return arguments;
}

int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err) {
  CommandLine command_line = ParseCommandLine(args);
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
      out.Write(UsageText(kDataFolder));
    } else {
      out.Write(kProgramName);
      out.WriteLine(" ", kVersion);
    }
    return Finish(0, out, err);
  }
  std::optional<ReportFile> report_file;
  if (options.output) {
    // Nothing is checked for a report that could not be kept.
    report_file.emplace(*options.output);
    if (const int error = report_file->Open(); error != 0) {
      WriteDiagnostic(err, *options.output, platform::ErrorText(error));
      return Finish(kExitOutputFailed, out, err);
    }
  }
  TextOutput& report = report_file ? report_file->output() : out;
  InputFiles files =
      DefaultInputFiles(options.data_dir.value_or(std::string(environment.data_folder)));
  if (options.check_definitions) {
    const LintOutcome lint = LintDefinitions(files, command_line.arguments.references,
                                             environment.zone, environment.now);
    for (const FileOutcome& file : lint.files) {
      if (file.reason) {
        WriteDiagnostic(err, file.shown_path, *file.reason);
      }
    }
    if (options.format == OutputFormat::kJson) {
      WriteJsonLint(lint, report);
    } else {
      WriteLintReport(lint, report);
    }
    return report_file ? FinishFile(lint.exit_status, *report_file, out, err)
                       : Finish(lint.exit_status, out, err);
  }
  if (command_line.arguments.status_path) {
    files.status = std::move(*command_line.arguments.status_path);
  }
  // The text report follows the readers' messages on the same stream, as they come; the
  // other formats keep standard output for themselves and place the messages, or leave them
  // out. Only the first few are kept, so that memory stays flat on any dump.
  MessageLog messages(kKeptMessages, options.format == OutputFormat::kText ? &report : nullptr);
  ComplianceCheck check(std::move(files), std::move(command_line.arguments.references),
                        environment.zone, messages);
  const CheckOutcome outcome = check.RunCheck({environment.now, options.max_age});
  // The plugin's first line already names an unreadable file and its reason.
  if (options.format != OutputFormat::kNagios) {
    ReportUnreadableFiles(outcome, err);
  }
  int status = outcome.exit_status;
  switch (options.format) {
    case OutputFormat::kText:
      WriteReport(outcome, options.report_newer, report);
      break;
    case OutputFormat::kJson:
      WriteJsonReport(outcome, platform::HostName(), report);
      break;
    case OutputFormat::kNagios:
      status = WriteNagiosReport(outcome, report);
      break;
    case OutputFormat::kPrometheus:
      WritePrometheusReport(outcome, report);
      break;
  }
  return report_file ? FinishFile(status, *report_file, out, err) : Finish(status, out, err);
}

}  // namespace halvecote
