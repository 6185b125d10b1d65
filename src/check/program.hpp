// The whole program as a library function: the command line in, the report and the exit
// status out. The entry points only gather what comes from the system (the arguments as
// UTF-8, the clock) and call RunProgram; tests call it too, at a fixed moment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// Exit statuses beyond the count of listed rows (0 to 63), as the sysexits convention numbers
// them. A check whose definition or status file could not be read did not run, and must not
// look like a machine with nothing to report; neither may a report that never arrived.
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInputUnreadable = 66;
inline constexpr int kExitOutputFailed = 74;

// What the positional arguments set: [status-path [engine [product [signature
// [nis-engine]]]]]. Missing ones keep their defaults; arguments after the fifth are ignored.
struct Arguments {
  std::string status_path;
  ReferenceVersions references;
};
Arguments ParseArguments(std::span<const std::string> args, std::string default_status_path);

// How the results are written: the table for people, one JSON object for tools that gather
// results, or the lines and states of a monitoring plugin.
enum class OutputFormat { kText, kJson, kNagios };

// What the options ask for.
struct Options {
  bool help = false;
  bool version = false;
  bool report_newer = false;  // also list the rows newer than desired
  OutputFormat format = OutputFormat::kText;
};

// The command line: options first, each beginning with '-', up to "--" or the first argument
// that does not begin with '-'; from there on everything is positional.
struct CommandLine {
  Options options;
  Arguments arguments;
  // The first usage error, as one line without the program's name or a line end; empty when
  // none. The options after it are still applied, so that the format it is reported in is
  // known.
  std::string error;
};
CommandLine ParseCommandLine(std::span<const std::string> args, std::string default_status_path);

// The text that --help prints.
std::string_view UsageText();

// Where the program finds what it does not take from the command line.
struct ProgramEnvironment {
  std::int64_t now = 0;          // the moment of the check, seconds since the epoch
  std::string_view data_folder;  // prefix of the three input files' default paths
  TimeZone zone;                 // the zone that local times are read in
};

// The exit status of a finished check in text and JSON mode, which the JSON report states:
// kExitInputUnreadable when the definition file could not be read, else the number of rows
// older than desired.
int ExitStatus(const ComplianceCheck& check);

// Runs the program on `args` (the command line after the program's name): messages and the
// report go to `out`, diagnostics to `err`; returns the exit status. Diagnostics are single
// lines beginning "halvecote-check: ": a usage error, each input file that could not be read
// with the system's reason, and standard output that could not be written.
int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err);

}  // namespace halvecote
