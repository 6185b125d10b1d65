// The command line: what the options ask for, the positional arguments, and the help text.
// Both the parser and --help are made from one table of options (options.cpp), so an option
// cannot be taken without being described, or described without being taken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "report/output_format.hpp"

namespace halvecote {

// What the positional arguments set: [status-path [engine [product [signature
// [nis-engine]]]]]. Missing references stay empty; arguments after the fifth are ignored.
struct Arguments {
  std::optional<std::string> status_path;  // nothing: the data folder's status file
  ReferenceVersions references;
};
Arguments ParseArguments(std::span<const std::string> args);

// What the options ask for.
struct Options {
  bool help = false;
  bool version = false;
  bool report_newer = false;  // also list the rows newer than desired
  // Check the definition and reference version files instead of the machine.
  bool check_definitions = false;
  // Print the rules file of a custom compliance policy for Intune instead of checking.
  bool intune_rules = false;
  // The page that the rules send a device's user to; nothing when not given.
  std::optional<std::string> more_info_url;
  OutputFormat format = kDefaultOutputFormat;
  // The folder of the three input files, ending in a separator; nothing for the built-in one.
  std::optional<std::string> data_dir;
  // The oldest a status file may be, in seconds, before it is no evidence of the machine.
  std::optional<std::int64_t> max_age;
  // The file the report replaces, instead of standard output; nothing for standard output.
  std::optional<std::string> output;
  // Also write the check's result as one event to the system's log (platform/event_log.hpp).
  bool event_log = false;
  // Check every dump that the positional arguments (dumps and folders of dumps) and
  // --files-from name, with the definition and reference files read once.
  bool fleet = false;
  // A list of dumps' paths, one a line ("-": standard input); nothing when none.
  std::optional<std::string> files_from;
  bool null_separated = false;  // the list's paths end in NUL bytes rather than line feeds
  // How many dumps a fleet check checks at once (1: on the calling thread alone); nothing for
  // as many as help on the CPUs the process may use.
  std::optional<unsigned> jobs;
  // How many machines a fleet check should find; nothing when not said.
  std::optional<std::size_t> expect_machines;
  // How many of the machines with the most older rows a fleet's summary names; nothing for
  // none.
  std::optional<std::size_t> top;
  // Of the folders' files, only those whose name matches this pattern; nothing for all.
  std::optional<std::string> include;
  bool recursive = false;  // the folders' subfolders too
};

// The command line: every argument that begins with '-' is an option, wherever it stands,
// until "--"; the others, in order, are the positional arguments.
struct CommandLine {
  Options options;
  Arguments arguments;  // of a single check
  // With --fleet, the positional arguments: dumps and folders of dumps.
  std::vector<std::string> dumps;
  // The first usage error, as one line without the program's name or a line end; empty when
  // none. The options after it are still applied, so that the format it is reported in is
  // known.
  std::string error;
};
CommandLine ParseCommandLine(std::span<const std::string> args);

// The text that --help prints, naming `folder` as the one the files are read from.
std::string UsageText(std::string_view folder);

}  // namespace halvecote
