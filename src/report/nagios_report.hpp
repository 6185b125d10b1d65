// The report of a finished check as a monitoring plugin gives it, for the agents that run
// plugins on a schedule and read the state from the exit status and the first line.
//
// Layout:
//   1. "HALVECOTE <STATE> - <o> older, <n> newer of <c> checked[; cannot read <path>:
//      <reason>][; <p> policy problems] | older=<o>;;0;0;63 newer=<n>;0;;0;63
//      checked=<c>;;;0;63 policy_problems=<p>;;;0" on one line, where <c> counts the rows not
//      ignored, the reference version file is named when it could not be read, and the
//      policy's problems (who may write it among them) are counted when there are some; the
//      performance data's thresholds make any older row critical and any newer row a
//      warning. The state is CRITICAL for an older row, else WARNING for a newer row or a
//      policy with problems, else OK.
//   2. One line per older row, then per newer row, in table order: "<name>: desired <d>,
//      actual <a> (<reason>)", the desired text as the text report shows it; then, when they
//      all fit, one line per problem of the policy: "policy: <file>:<line>: <name>: <problem>".
// A check whose definition or status file could not be read made no statement: its one line
// is "HALVECOTE UNKNOWN - cannot read <path>: <reason>", and nothing follows. A status file
// older than --max-age is "HALVECOTE CRITICAL - status dump written <RFC 3339>, older than
// <age>".
// The whole stays within 8 KB, what agents keep of a plugin's output: the first line whole,
// row lines cut to a few hundred bytes with "...", and the rows that do not fit counted on a
// last line "... and <n> more rows". In texts from the files a '|' (which would start
// performance data) and control characters (which would break the line) become '?'. The
// readers' messages are left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"
#include "policy/policy_problems.hpp"
#include "report/fleet_report.hpp"

namespace halvecote {

// The plugin states, which are the exit statuses.
inline constexpr int kNagiosOk = 0;
inline constexpr int kNagiosWarning = 1;
inline constexpr int kNagiosCritical = 2;
inline constexpr int kNagiosUnknown = 3;

// The most bytes of output that agents keep of a plugin.
inline constexpr std::size_t kNagiosOutputLimit = 8192;

// Writes the report; returns the state.
int WriteNagiosReport(const CheckOutcome& outcome, TextOutput& out);

// The plugin form of a check of many dumps: one check for the fleet.
//   1. "HALVECOTE <STATE> - <o> of <n> machines not compliant, <u> not checked[; <w>
//      machines with newer rows][; <p> policy problems] | machines=<n> noncompliant=<o>
//      unchecked=<u> policy_problems=<p>;;;0": CRITICAL when some machine has an older row,
//      WARNING when only newer rows or machines not checked, or when the policy has problems
//      and the fleet is otherwise OK.
//   2. For each attribute older or newer on some machine, the most older first:
//      "attribute: <name>: <o> machines older, <n> newer".
//   3. With --top=N, the N machines with the most older rows, the most first:
//      "top: <machine>: <o> older, <n> newer".
//   4. One line per machine not compliant or not checked, in the order checked:
//      "<machine>: <o> older, <n> newer", "<machine>: cannot read <path>: <reason>" or
//      "<machine>: status dump written <RFC 3339>, older than <age>"; and for a dump naming a
//      machine that one before it named, "<machine>: <path> names it again after <first>".
//      Then the machines with newer rows alone, behind a WARNING: "<machine>: 0 older, <n>
//      newer".
//   5. "skipped <f> files, <d> folders" and "<n> duplicate machine names", when there are.
//   6. The policy's "policy: ..." lines, as a single check gives them, as many as fit, the
//      rest counted on a last line "... and <n> more policy problems".
// Within the same 8 KB as a single check; the lines of a part that do not fit are counted on
// a line "... and <n> more attributes" (top machines, machines). Only that much is kept,
// however large the fleet.
class NagiosFleetReport {
 public:
  explicit NagiosFleetReport(std::size_t top = 0) : summary_(top) {}

  // The attributes of the policy the fleet is checked against, before the first machine.
  void SetAttributes(const AttributeTable& table) { summary_.SetAttributes(table); }
  // The problems of the policy the fleet is checked against, before the first machine:
  // `omitted` more than those listed.
  void SetPolicy(const std::vector<PolicyProblem>& problems, std::size_t omitted);
  void Add(std::string_view machine, const CheckOutcome& outcome);
  // A dump at `path` naming the machine that the dump at `first` named: "<machine>: <path>
  // names it again after <first>", among the machines' lines.
  void AddDuplicate(std::string_view machine, std::string_view path, std::string_view first);
  // Writes the report; returns the state. A list of dumps that broke off (`list_failed`)
  // checked only part of the fleet, so it is said on the first line and a clean part is no
  // OK but UNKNOWN.
  int Write(const FleetTotals& totals, bool list_failed, TextOutput& out) const;

 private:
  // Lines kept within what the output can hold, and how many more did not fit.
  struct KeptLines {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    std::size_t left_out = 0;
  };
  static void AddLine(std::string line, KeptLines& kept);

  KeptLines machines_;    // not compliant, not checked, named again
  KeptLines with_newer_;  // newer rows alone
  FleetSummary summary_;
  std::vector<std::string> problem_lines_;  // "policy: ..."
  std::size_t problem_count_ = 0;           // listed or not
};

// Writes "HALVECOTE UNKNOWN - <reason>" for a run that could not check (a bad command line);
// returns kNagiosUnknown.
int WriteNagiosUnknown(std::string_view reason, TextOutput& out);

}  // namespace halvecote
