// The whole program as a library function: the command line in, the report and the exit
// status out. The entry points only gather what comes from the system (the arguments as
// UTF-8, the clock) and call RunProgram; tests call it too, at a fixed moment.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_zone.hpp"
#include "cli/options.hpp"
#include "halvecote_config.hpp"
#include "platform/event_log.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// Where the program finds what it does not take from the command line.
struct ProgramEnvironment {
  std::int64_t now = 0;          // the moment of the check, seconds since the epoch
  std::string_view data_folder;  // prefix of the three input files' default paths
  TimeZone zone;                 // the zone that local times are read in
  // Where --event-log writes the check's event: the system's log for the entry points; none
  // makes --event-log say on standard error that there is no log to write to.
  platform::EventLog* event_log = nullptr;
};

// Runs the program on `args` (the command line after the program's name): messages and the
// report go to `out`, or with --output=FILE to a temporary file beside FILE that replaces it
// once written whole; diagnostics go to `err`; returns the exit status. Diagnostics are single
// lines beginning "halvecote-check: ": a usage error, each input file that could not be read
// with the system's reason, and standard output or FILE that could not be written (then the
// status is 74, FILE is left as it was and no temporary file stays behind). Help, the version
// and usage errors always go to `out` and `err`. With --event-log the check's event also goes
// to the environment's event log; one that cannot be written is one diagnostic line, and
// changes neither the report nor the exit status.
int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err);

// What the entry points do when memory runs out (std::bad_alloc): one line on standard error,
// written without allocating, and the exit status 71. Whatever was being written is left as
// it stands, and an --output file's temporary file has been removed on the way out.
int ReportOutOfMemory();

// The terminate handler of the entry points: memory that ran out where no exception may pass
// (a destructor, a worker thread) still ends the program as ReportOutOfMemory says, not by
// abort; anything else aborts as before.
[[noreturn]] void EndOnUncaughtException();

// The entry points' whole run: the arguments as `gather_arguments` returns them, the system's
// clock and zone, standard output and error, and memory that runs out reported as such.
template <typename GatherArguments>
int RunFromEntryPoint(GatherArguments gather_arguments) {
  std::set_terminate(EndOnUncaughtException);
  try {
    const std::vector<std::string> args = gather_arguments();
    FileOutput out(platform::kStandardOutput);
    FileOutput err(platform::kStandardError);
    platform::SystemEventLog event_log;
    return RunProgram(args, {platform::Now(), kDataFolder, platform::MachineTimeZone(), &event_log},
                      out, err);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory();
  }
}

}  // namespace halvecote
