// The whole program as a library function: the command line in, the report and the exit
// status out. The entry points only gather what comes from the system (the arguments as
// UTF-8, the clock) and call RunProgram; tests call it too, at a fixed moment.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// The exit status of a check whose definition file could not be read: it did not run, and
// must not look like a machine with nothing to report. 0 to 63 are counts of listed rows.
inline constexpr int kExitInputUnreadable = 66;

// What the positional arguments set: [status-path [engine [product [signature
// [nis-engine]]]]]. Missing ones keep their defaults; arguments after the fifth are ignored.
struct Arguments {
  std::string status_path;
  ReferenceVersions references;
};
Arguments ParseArguments(std::span<const std::string> args, std::string default_status_path);

// Where the program finds what it does not take from the command line.
struct ProgramEnvironment {
  std::int64_t now = 0;          // the moment of the check, seconds since the epoch
  std::string_view data_folder;  // prefix of the three input files' default paths
};

// Runs the program on `args` (the command line after the program's name): messages and the
// report go to `out`; returns the exit status.
int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out);

}  // namespace halvecote
