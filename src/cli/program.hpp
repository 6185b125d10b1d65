// The whole program as a library function: the command line in, the report and the exit
// status out. The entry points only gather what comes from the system (the arguments as
// UTF-8, the clock) and call RunProgram; tests call it too, at a fixed moment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// How many of the readers' messages a report keeps; past that it counts them.
inline constexpr std::size_t kKeptMessages = 100;

// What the positional arguments set: [status-path [engine [product [signature
// [nis-engine]]]]]. Missing references stay empty; arguments after the fifth are ignored.
struct Arguments {
  std::optional<std::string> status_path;  // nothing: the data folder's status file
  ReferenceVersions references;
};
Arguments ParseArguments(std::span<const std::string> args);

// How the results are written: the table for people, one JSON object for tools that gather
// results, the lines and states of a monitoring plugin, or metrics for a textfile collector.
enum class OutputFormat { kText, kJson, kNagios, kPrometheus };

// What the options ask for.
struct Options {
  bool help = false;
  bool version = false;
  bool report_newer = false;  // also list the rows newer than desired
  // Check the definition and reference version files instead of the machine.
  bool check_definitions = false;
  OutputFormat format = OutputFormat::kText;
  // The folder of the three input files, ending in a separator; nothing for the built-in one.
  std::optional<std::string> data_dir;
  // The oldest a status file may be, in seconds, before it is no evidence of the machine.
  std::optional<std::int64_t> max_age;
  // The file the report replaces, instead of standard output; nothing for standard output.
  std::optional<std::string> output;
};

// A duration of --max-age: a positive whole number and a unit, m, h or d ("90m", "26h",
// "7d"), in seconds; nothing for any other text.
inline constexpr std::int64_t kLongestDuration = std::int64_t{100000} * 366 * 86400;
std::optional<std::int64_t> ParseDuration(std::string_view text);

// The command line: every argument that begins with '-' is an option, wherever it stands,
// until "--"; the others, in order, are the positional arguments.
struct CommandLine {
  Options options;
  Arguments arguments;
  // The first usage error, as one line without the program's name or a line end; empty when
  // none. The options after it are still applied, so that the format it is reported in is
  // known.
  std::string error;
};
CommandLine ParseCommandLine(std::span<const std::string> args);

// The text that --help prints, naming `folder` as the one the files are read from.
std::string UsageText(std::string_view folder);

// Where the program finds what it does not take from the command line.
struct ProgramEnvironment {
  std::int64_t now = 0;          // the moment of the check, seconds since the epoch
  std::string_view data_folder;  // prefix of the three input files' default paths
  TimeZone zone;                 // the zone that local times are read in
};

// Runs the program on `args` (the command line after the program's name): messages and the
// report go to `out`, or with --output=FILE to a temporary file beside FILE that replaces it
// once written whole; diagnostics go to `err`; returns the exit status. Diagnostics are single
// lines beginning "halvecote-check: ": a usage error, each input file that could not be read
// with the system's reason, and standard output or FILE that could not be written (then the
// status is 74, FILE is left as it was and no temporary file stays behind). Help, the version
// and usage errors always go to `out` and `err`.
int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err);

}  // namespace halvecote
