#include "cli/options.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/duration.hpp"
#include "base/reference_names.hpp"
#include "base/text.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "policy/file_names.hpp"
#include "report/fleet_report.hpp"
#include "report/intune_report.hpp"
#include "report/output_form.hpp"

namespace halvecote {

namespace {

constexpr std::pair<std::string_view, OutputFormat> kFormatNames[] = {
    {"text", OutputFormat::kText},     {"json", OutputFormat::kJson},
    {"nagios", OutputFormat::kNagios}, {"prometheus", OutputFormat::kPrometheus},
    {"intune", OutputFormat::kIntune},
};

// The name --format gives `format` by.
std::string_view FormatName(OutputFormat format) {
  for (const auto& [name, known] : kFormatNames) {
    if (format == known) {
      return name;
    }
  }
  return {};
}

// Applies "--format=NAME"; the usage error when NAME is no format, else an empty text.
std::string ApplyFormat(std::string_view name, Options& options) {
  for (const auto& [known, format] : kFormatNames) {
    if (name == known) {
      options.format = format;
      return {};
    }
  }
  std::string error = "unknown format '";
  error.append(name).append("': use ");
  // The names listed are those taken: "a, b, c or d".
  for (std::size_t i = 0; i < std::size(kFormatNames); ++i) {
    if (i > 0) {
      error.append(i + 1 == std::size(kFormatNames) ? " or " : ", ");
    }
    error.append(kFormatNames[i].first);
  }
  return error;
}

// Applies "--more-info-url=URL"; the usage error when URL is no web address or too long for
// the rules file to stay within Intune's limit.
std::string ApplyMoreInfoUrl(std::string_view url, Options& options) {
  const bool web =
      StartsWithIgnoringCase(url, "https://") || StartsWithIgnoringCase(url, "http://");
  const bool spaced = std::any_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
  });
  if (!web || spaced || url.size() > kLongestMoreInfoUrl) {
    std::string error = "invalid URL '";
    error.append(url).append("': use an http:// or https:// address without spaces, of at most ");
    error.append(std::to_string(kLongestMoreInfoUrl)).append(" bytes");
    return error;
  }
  options.more_info_url.emplace(url);
  return {};
}

// Applies "--data-dir=FOLDER"; the folder ends in a separator, so file names follow it.
std::string ApplyDataDir(std::string_view folder, Options& options) {
  platform::EndWithSeparator(options.data_dir.emplace(folder));
  return {};
}

// Applies "--output=FILE".
std::string ApplyOutput(std::string_view file, Options& options) {
  options.output.emplace(file);
  return {};
}

// Applies "--files-from=FILE".
std::string ApplyFilesFrom(std::string_view file, Options& options) {
  options.files_from.emplace(file);
  return {};
}

// Applies "--include=GLOB".
std::string ApplyInclude(std::string_view pattern, Options& options) {
  options.include.emplace(pattern);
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

// More workers than this would each hold a thread and a window of results for nothing: the
// fleet's one writer is outrun long before, on any machine.
constexpr unsigned kMostJobs = 256;

// Applies "--jobs=N"; the usage error when N is no whole number from 1 to kMostJobs.
std::string ApplyJobs(std::string_view number, Options& options) {
  unsigned jobs = 0;
  bool valid = !number.empty() && number.size() <= 3;
  for (const char c : number) {
    valid = valid && c >= '0' && c <= '9';
    jobs = valid ? jobs * 10 + static_cast<unsigned>(c - '0') : 0;
  }
  if (!valid || jobs == 0 || jobs > kMostJobs) {
    std::string error = "invalid number of jobs '";
    error.append(number).append("': use a whole number from 1 to ");
    error.append(std::to_string(kMostJobs));
    return error;
  }
  options.jobs = jobs;
  return {};
}

// A fleet larger than this is no fleet one run checks; the bound keeps the number in range.
constexpr std::size_t kMostMachines = 999999999;

// Applies "--expect-machines=N"; the usage error when N is no whole number from 1 to
// kMostMachines.
std::string ApplyExpectMachines(std::string_view number, Options& options) {
  std::size_t machines = 0;
  bool valid = !number.empty() && number.size() <= 9;
  for (const char c : number) {
    valid = valid && c >= '0' && c <= '9';
    machines = valid ? machines * 10 + static_cast<std::size_t>(c - '0') : 0;
  }
  if (!valid || machines == 0) {
    std::string error = "invalid number of machines '";
    error.append(number).append("': use a whole number from 1 to ");
    error.append(std::to_string(kMostMachines));
    return error;
  }
  options.expect_machines = machines;
  return {};
}

// Applies "--top=N"; the usage error when N is no whole number from 1 to
// FleetSummary::kMostTop, which keeps the summary short and its memory flat.
std::string ApplyTop(std::string_view number, Options& options) {
  std::size_t top = 0;
  bool valid = !number.empty() && number.size() <= 4;
  for (const char c : number) {
    valid = valid && c >= '0' && c <= '9';
    top = valid ? top * 10 + static_cast<std::size_t>(c - '0') : 0;
  }
  if (!valid || top == 0 || top > FleetSummary::kMostTop) {
    std::string error = "invalid number of top machines '";
    error.append(number).append("': use a whole number from 1 to ");
    error.append(std::to_string(FleetSummary::kMostTop));
    return error;
  }
  options.top = top;
  return {};
}

// One option: how it is written, what --help says of it, and what it sets. A flag sets a
// member of Options; an option with a value, written "--name=VALUE", applies it.
struct OptionSpec {
  std::string_view short_name = {};  // "-h", or empty
  std::string_view name = {};        // "--help"
  std::string_view value = {};       // the value's name in the help; empty for a flag
  std::string_view help = {};        // its lines in the help, separated by '\n'
  bool Options::*flag = nullptr;
  std::string (*apply)(std::string_view value, Options& options) = nullptr;
  // When the value is left out, the usage error "option '<name>' needs <needs>:
  // <name><example>".
  std::string_view needs = {};
  std::string_view example = {};
  // A path: an empty value names nothing, and is taken as left out.
  bool empty_is_missing = false;
  // Windows users ask a console program for help with "/?" or "-?". "-?" names no file on any
  // system, so it is taken everywhere; "/?" could be a path off Windows.
  bool question_mark = false;
};

// In the order --help lists them. "--" ends the options; the parser looks for it first.
constexpr OptionSpec kOptions[] = {
    {.short_name = "-h",
     .name = "--help",
     .help = "print this help and exit",
     .flag = &Options::help,
     .question_mark = true},
    {.short_name = "-V",
     .name = "--version",
     .help = "print the version and exit",
     .flag = &Options::version},
    {.name = "--report-newer",
     .help = "also list attributes newer than desired (not counted)",
     .flag = &Options::report_newer},
    {.name = "--check-definitions",
     .help = "check the definition and reference version files instead:\n"
             "print each problem as FILE:LINE: NAME: PROBLEM, read no\n"
             "status file, exit with 0 (none) or 65 (some); text or json",
     .flag = &Options::check_definitions},
    {.name = "--intune-rules",
     .help = "print the rules file of an Intune custom compliance policy\n"
             "for the definition file's rows instead of checking; needs\n"
             "--more-info-url",
     .flag = &Options::intune_rules},
    {.name = "--more-info-url",
     .value = "URL",
     .help = "with --intune-rules: the page, http:// or https://, that a\n"
             "device's user is sent to to bring the device into compliance",
     .apply = ApplyMoreInfoUrl,
     .needs = "a URL",
     .example = "=https://intranet.example/antimalware",
     .empty_is_missing = true},
    {.name = "--format",
     .value = "FORMAT",
     .help = "text (default), json, nagios, prometheus or intune (an\n"
             "Intune discovery script's line: always exit 0 but for usage)",
     .apply = ApplyFormat,
     .needs = "a value",
     .example = "=text, json, nagios, prometheus or intune"},
    {.name = "--output",
     .value = "FILE",
     .help = "write the report to FILE instead of standard output,\n"
             "replacing it only once the new one is whole; a fleet's\n"
             "metrics name it in their output label",
     .apply = ApplyOutput,
     .needs = "a file",
     .example = "=FILE",
     .empty_is_missing = true},
    {.name = "--data-dir",
     .value = "FOLDER",
     .help = "read the files from FOLDER",
     .apply = ApplyDataDir,
     .needs = "a folder",
     .example = "=FOLDER",
     .empty_is_missing = true},
    {.name = "--max-age",
     .value = "DURATION",
     .help = "check nothing when the status file was last written longer\n"
             "ago than DURATION (90m, 26h, 7d) and exit with 65",
     .apply = ApplyMaxAge,
     .needs = "a duration",
     .example = "=26h"},
    {.name = "--event-log",
     .help = "also write the result as one event: on Windows to the\n"
             "Application log (source halvecote-check), elsewhere to\n"
             "syslog (facility user), which the journal keeps",
     .flag = &Options::event_log},
    {.name = "--fleet",
     .help = "check every dump that the arguments name, each a status file\n"
             "or a folder of them, against one reading of the other files",
     .flag = &Options::fleet},
    {.name = "--files-from",
     .value = "FILE",
     .help = "with --fleet: also check the dumps listed in FILE, one path\n"
             "a line (- reads the list from standard input)",
     .apply = ApplyFilesFrom,
     .needs = "a file",
     .example = "=FILE, or - for standard input",
     .empty_is_missing = true},
    {.name = "--null",
     .help = "with --files-from: the paths end in NUL bytes, not line feeds",
     .flag = &Options::null_separated},
    {.name = "--jobs",
     .value = "N",
     .help = "with --fleet: check N dumps at once (1: one at a time); by\n"
             "default as many as help on the CPUs the program may use",
     .apply = ApplyJobs,
     .needs = "a number",
     .example = "=4"},
    {.name = "--expect-machines",
     .value = "N",
     .help = "with --fleet: when fewer than N machines are found, the fleet\n"
             "was not wholly checked (exit 65 unless worse; nagios WARNING)",
     .apply = ApplyExpectMachines,
     .needs = "a number",
     .example = "=120"},
    {.name = "--top",
     .value = "N",
     .help = "with --fleet: also name the N machines with the most older\n"
             "rows, in the text and nagios summary",
     .apply = ApplyTop,
     .needs = "a number",
     .example = "=10"},
    {.name = "--include",
     .value = "GLOB",
     .help = "with --fleet: of a folder's files, check only those whose name\n"
             "matches GLOB (*, ?, [...]), as in --include='WS-*.txt'",
     .apply = ApplyInclude,
     .needs = "a pattern",
     .example = "='*.txt'",
     .empty_is_missing = true},
    {.name = "--recursive",
     .help = "with --fleet: also check the dumps in the folders' subfolders",
     .flag = &Options::recursive},
    {.name = "--", .help = "end of options: a STATUS-FILE that begins with '-' goes after it"},
};

constexpr std::string_view kEndOfOptions = "--";

// The column where an option's description begins in the help.
constexpr std::size_t kHelpColumn = 26;

// "  <left>   <help>", the help's lines beginning in one column.
void AppendHelpLine(std::string_view left, std::string_view help, std::string& usage) {
  usage.append("  ").append(left);
  const std::size_t width = left.size() + 2;
  usage.append(width < kHelpColumn ? kHelpColumn - width : 1, ' ');
  for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
    usage.append(help.substr(0, end)).append("\n").append(kHelpColumn, ' ');
    help.remove_prefix(end + 1);
  }
  usage.append(help).append("\n");
}

bool IsOption(std::string_view arg) {
  return arg.starts_with('-') || (platform::kIsWindows && arg == "/?");
}

// Applies one option to `options`; the usage error when it is no option of the program or
// lacks its value, else an empty text.
std::string ApplyOption(std::string_view arg, Options& options) {
  for (const OptionSpec& option : kOptions) {
    const bool named =
        arg == option.name || (!option.short_name.empty() && arg == option.short_name) ||
        (option.question_mark && (arg == "-?" || (platform::kIsWindows && arg == "/?")));
    if (option.flag != nullptr && named) {
      options.*option.flag = true;
      return {};
    }
    if (option.apply == nullptr) {
      continue;
    }
    const bool with_value =
        arg.starts_with(option.name) && arg.substr(option.name.size(), 1) == "=";
    if (named || (with_value && option.empty_is_missing && arg.size() == option.name.size() + 1)) {
      std::string error = "option '";
      error.append(option.name).append("' needs ").append(option.needs).append(": ");
      error.append(option.name).append(option.example);
      return error;
    }
    if (with_value) {
      return option.apply(arg.substr(option.name.size() + 1), options);
    }
  }
  std::string error = "unknown option '";
  error.append(arg).append("'");
  return error;
}

// "<error> (see halvecote-check --help)", appended piece by piece: GCC 12 warns falsely about
// chains of operator+ (its bug 105329).
void SetUsageError(std::string_view error, CommandLine& command_line) {
  if (command_line.error.empty()) {
    // The message quotes what was typed, which may hold line feeds or other control bytes: a
    // usage error stays one line on standard error, and one plugin line.
    for (const char c : error) {
      const auto byte = static_cast<unsigned char>(c);
      command_line.error.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    command_line.error.append(" (see ").append(kProgramName).append(" --help)");
  }
}

}  // namespace

std::string UsageText(std::string_view folder) {
  // The arguments after the status file give the reference versions, in the table's order.
  std::string usage = "Usage: halvecote-check [OPTION]... [STATUS-FILE";
  for (const ReferenceField& reference : kReferenceFields) {
    usage.append(" [").append(reference.argument);
  }
  usage.append(kReferenceFields.size() + 1, ']');
  usage.append(
      "\n"
      "  or:  halvecote-check --fleet [OPTION]... [DUMP-OR-FOLDER]...\n"
      "Checks the anti-malware status in STATUS-FILE against the definition file and reference\n"
      "versions, lists the attributes that are not compliant and exits with their number.\n"
      "\n"
      "Files, read from ");
  usage.append(folder).append(" unless --data-dir names another folder:\n");
  const std::pair<std::string_view, std::string_view> files[] = {
      {kDefinitionFileName, "the definition file: the attributes to check, and how"},
      {kReferenceFileName, "the reference version file"},
      {kStatusFileName, "the status file, unless STATUS-FILE names another"},
  };
  for (const auto& [name, role] : files) {
    AppendHelpLine(name, role, usage);
  }
  usage.append("\nOptions, which may stand anywhere on the command line:\n");
  for (const OptionSpec& option : kOptions) {
    std::string left(option.short_name.empty() ? "    " : option.short_name);
    if (!option.short_name.empty()) {
      left.append(", ");
    }
    left.append(option.name);
    if (!option.value.empty()) {
      left.append("=").append(option.value);
    }
    AppendHelpLine(left, option.help, usage);
  }
  usage.append(
      "\n"
      "Exit status: 0 all compliant; 1-63 number of attributes listed; 64 usage error;\n"
      "65 status file too old, empty, too large or naming no attribute; 66 an input\n"
      "file could not be read; 71 out of memory; 73 a link on the way to --output was\n"
      "not followed; 74 the output could not be written.\n"
      "With --fleet: 0 every machine compliant; 1 some machine not compliant; else 66 (a\n"
      "file could not be read) or 65 (stale, empty, too large or unrelated dumps) when\n"
      "some dump could not be checked, 65 when fewer than --expect-machines were found.\n"
      "With --format=nagios: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n"
      "With --format=intune: 0 whatever the check found, or 64, 71 or 74 as above.\n"
      "With --intune-rules: 0 written; 64, 66 (no definition file), 71, 73 or 74.\n");
  return usage;
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine command_line;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (options_ended || !IsOption(arg)) {
      positional.push_back(arg);
    } else if (arg == kEndOfOptions) {
      options_ended = true;
    } else if (const std::string error = ApplyOption(arg, command_line.options); !error.empty()) {
      SetUsageError(error, command_line);
    }
  }
  const Options& options = command_line.options;
  // The check of the files has no state of a machine for a monitoring agent or a collector to
  // act on; a check that runs reports the policy's problems in those forms already.
  if (options.check_definitions && !MakeOutputForm(options.format)->HasPolicyProblemsForm()) {
    SetUsageError("option '--check-definitions' has no " + std::string(FormatName(options.format)) +
                      " form: use text or json",
                  command_line);
  }
  // One event says what one check found of one machine.
  if (options.event_log && (options.fleet || options.check_definitions)) {
    SetUsageError(options.fleet ? "option '--event-log' does not go with --fleet"
                                : "option '--event-log' does not go with --check-definitions",
                  command_line);
  }
  if (options.intune_rules) {
    if (options.check_definitions) {
      SetUsageError("options '--intune-rules' and '--check-definitions' do not go together",
                    command_line);
    } else if (options.fleet) {
      SetUsageError("options '--fleet' and '--intune-rules' do not go together", command_line);
    } else if (options.event_log) {
      SetUsageError("option '--event-log' does not go with --intune-rules", command_line);
    } else if (options.format != kDefaultOutputFormat && options.format != OutputFormat::kIntune) {
      SetUsageError("option '--intune-rules' has no " + std::string(FormatName(options.format)) +
                        " form: use intune",
                    command_line);
    } else if (!options.more_info_url) {
      SetUsageError(
          "option '--intune-rules' needs --more-info-url=URL, the page a device's user is sent to",
          command_line);
    }
  } else if (options.more_info_url) {
    SetUsageError("option '--more-info-url' goes with --intune-rules", command_line);
  }
  // Intune runs its script on each device, and judges each device's result alone.
  if (options.fleet && options.format == OutputFormat::kIntune) {
    SetUsageError("option '--fleet' has no intune form: use text, json, nagios or prometheus",
                  command_line);
  }
  if (options.fleet) {
    if (options.check_definitions) {
      SetUsageError("options '--fleet' and '--check-definitions' do not go together", command_line);
    } else if (options.null_separated && !options.files_from) {
      SetUsageError("option '--null' goes with --files-from", command_line);
    } else if (positional.empty() && !options.files_from) {
      SetUsageError("option '--fleet' needs dumps or folders to check, or --files-from=FILE",
                    command_line);
    }
    // Every positional argument is a dump: the reference versions come from their file.
    command_line.dumps = std::move(positional);
    return command_line;
  }
  if (options.files_from || options.null_separated) {
    SetUsageError(options.files_from ? "option '--files-from' goes with --fleet"
                                     : "option '--null' goes with --files-from",
                  command_line);
  }
  if (options.jobs) {
    SetUsageError("option '--jobs' goes with --fleet", command_line);
  }
  if (options.expect_machines) {
    SetUsageError("option '--expect-machines' goes with --fleet", command_line);
  }
  if (options.top) {
    SetUsageError("option '--top' goes with --fleet", command_line);
  }
  if (options.include || options.recursive) {
    SetUsageError(options.include ? "option '--include' goes with --fleet"
                                  : "option '--recursive' goes with --fleet",
                  command_line);
  }
  command_line.arguments = ParseArguments(positional);
  return command_line;
}

Arguments ParseArguments(std::span<const std::string> args) {
  Arguments arguments;
  if (!args.empty()) {
    arguments.status_path = args[0];
  }
  for (std::size_t i = 1; i < args.size() && i <= kReferenceFields.size(); ++i) {
    arguments.references.*kReferenceFields[i - 1].field = args[i];
  }
  return arguments;
}

}  // namespace halvecote
