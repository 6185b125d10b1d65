// The report of a finished check as a monitoring plugin gives it, for the agents that run
// plugins on a schedule and read the state from the exit status and the first line.
//
// Layout:
//   1. "HALVECOTE <STATE> - <o> older, <n> newer of <c> checked | older=<o>;;0;0;63
//      newer=<n>;0;;0;63 checked=<c>;;;0;63" on one line, where <c> counts the rows not
//      ignored; the performance data's thresholds make any older row critical and any newer
//      row a warning.
//   2. One line per row not ignored that is older, then per one that is newer, in table
//      order: "<name>: desired <d>, actual <a>", the desired text as the text report shows it.
// A check whose definition or status file could not be read made no statement: its one line
// is "HALVECOTE UNKNOWN - cannot read <path>: <reason>", and nothing follows.
// In texts from the files a '|' (which would start performance data) and control characters
// (which would break the line) become '?'. The readers' messages are left out.
#pragma once

#include <string_view>

#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// The plugin states, which are the exit statuses.
inline constexpr int kNagiosOk = 0;
inline constexpr int kNagiosWarning = 1;
inline constexpr int kNagiosCritical = 2;
inline constexpr int kNagiosUnknown = 3;

// Writes the report; returns the state.
int WriteNagiosReport(const ComplianceCheck& check, TextOutput& out);

// Writes "HALVECOTE UNKNOWN - <reason>" for a run that could not check (a bad command line);
// returns kNagiosUnknown.
int WriteNagiosUnknown(std::string_view reason, TextOutput& out);

}  // namespace halvecote
