// A check of many collected dumps in one process (--fleet): the definition and reference
// version files are read once, and every dump is checked against that reading exactly as a
// single check would check it, on several workers (base/ordered_pool.hpp). Results are written in
// the order the dumps were given, as they come, so memory stays flat however many there are.
//
// A dump that a single check would wait for (empty, written a moment ago, stamped in whole
// seconds or ahead of the clock where no writer can be seen, held open by a writer) is looked
// at without a pause and set aside (StatusWait::Look). After all the others the fleet pauses
// once, until every dump set aside can be told about, and looks at them all again together, in
// as many rounds as the 2 s of a single check's wait allow: the fleet waits once, not once a
// dump. A dump set aside still has its result written in its place: from the first one on, the
// results wait in scratch files (fleet/record_spool.hpp) until it is decided.
//
// The forms: text, a heading and the single check's messages and report for each machine
// that is not compliant or could not be checked, then a summary line; JSON, one single
// check's document a line ("machine" names the dump's machine); the plugin form and the
// metrics, one result for the fleet (see nagios_report.hpp and prometheus_report.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/ordered_pool.hpp"
#include "base/time_zone.hpp"
#include "check/compliance_check.hpp"
#include "fleet/dump_list.hpp"
#include "platform/clock.hpp"
#include "platform/text_output.hpp"
#include "report/output_form.hpp"

namespace halvecote {

struct FleetSettings {
  InputFiles policy;  // the definition and reference version files; `status` is not read
  bool report_newer = false;
  std::int64_t now = 0;
  std::optional<std::int64_t> max_age;
  TimeZone zone = TimeZone::Fixed(0);
  // How many dumps are checked at once; 0 for one per CPU that the process may use, up to
  // the few that help (fleet_check.cpp). Where fewer threads can be
  // started, the check says so and runs on those there are, the calling thread at least.
  unsigned workers = 0;
  // How many machines the fleet should have: fewer is a fleet not wholly checked.
  std::optional<std::size_t> expected_machines;
  ThreadStarter start_thread = StartThread;
  FileOpener open = OpenFile;
  // The fleet's clock: the looks at the dumps read it, on every worker at once, and the
  // fleet's one wait for the dumps set aside pauses on it (as does a pipe's reading, for its
  // writer).
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
};

// Checks every dump of `dumps`; writes the result in `form` to `out` and diagnostics (files
// that could not be read, a list that broke off, a worker thread that could not be started) to
// `err`. Returns the exit status as the form's FinishFleet decides it: see FleetTotals, or the
// plugin state in that form.
int RunFleet(DumpList& dumps, const FleetSettings& settings, OutputForm& form, TextOutput& out,
             TextOutput& err);

}  // namespace halvecote
