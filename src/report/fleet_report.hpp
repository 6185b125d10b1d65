// What a check of many dumps (--fleet) writes beside each machine's own report: the totals,
// the text form's heading and summary, and the exit status of the whole.
//
// A machine is compliant when its check was made and found no older row (newer rows do not
// count, as in a single check), not compliant when it found some, and not checked when its
// dump could not be read, was stale, changed while it was read, was held open by a writer or
// named none of the policy's attributes, or the definitions could not be read.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

struct FleetTotals {
  std::size_t machines = 0;
  std::size_t compliant = 0;
  std::size_t noncompliant = 0;
  std::size_t unchecked = 0;
  std::size_t with_newer = 0;   // checked machines with rows newer than desired
  bool any_unreadable = false;  // some check was not made for an unreadable file
  // What the folders held that was not checked: files that are no dump, subfolders.
  std::size_t skipped_files = 0;
  std::size_t skipped_folders = 0;
  std::size_t duplicates = 0;  // dumps whose machine a dump given before named
  // How many machines the fleet should have (--expect-machines); nothing when not said.
  std::optional<std::size_t> expected_machines;

  void Add(const CheckOutcome& outcome);
  // The machines the dumps named, each once: a second dump of a machine is no other machine.
  std::size_t distinct_machines() const { return machines - duplicates; }
  // Whether fewer machines were found than expected: a part of the fleet was not checked.
  bool fewer_than_expected() const {
    return expected_machines && distinct_machines() < *expected_machines;
  }
  // 0 when every machine is compliant; 1 when some machine is not; else, when some dump could
  // not be checked, 66 if a file could not be read and 65 if dumps were stale or changing;
  // else 65 when fewer machines were found than expected.
  int exit_status() const;
};

// What a fleet's summary says of what fails, beyond the totals: for each attribute, how many
// machines have it older and how many newer than desired, and the `top` machines with the most
// older rows. Only checks that were made count. Memory stays flat however large the fleet: a
// count for each row of the table, and the few machines kept.
class FleetSummary {
 public:
  // The most machines that --top may ask for.
  static constexpr std::size_t kMostTop = 1000;

  explicit FleetSummary(std::size_t top = 0) : top_(top) {}

  // The attributes' names, in definition order: the table of the policy the fleet is checked
  // against, before the first machine.
  void SetAttributes(const AttributeTable& table);
  // One machine's check, in the order checked.
  void Add(std::string_view machine, const CheckOutcome& outcome);

  struct AttributeCount {
    std::string_view name;
    std::size_t older = 0;  // machines
    std::size_t newer = 0;
  };
  // Each attribute that is older or newer on some machine: the most older first, then the
  // most newer, a tie in definition order.
  std::vector<AttributeCount> attributes() const;

  struct RankedMachine {
    std::string machine;
    int older = 0;
    int newer = 0;
    std::size_t order = 0;  // of the machines added, from 0
  };
  // At most `top` machines with older rows, the most first, a tie in the order checked.
  std::vector<RankedMachine> top_machines() const;

 private:
  std::vector<std::string> names_;
  std::array<std::size_t, kMaxAttributes> older_{};
  std::array<std::size_t, kMaxAttributes> newer_{};
  std::size_t top_;
  std::size_t added_ = 0;
  // A heap whose front is the kept machine that a better one replaces first.
  std::vector<RankedMachine> kept_;
};

// "  <name>: <o> machines older, <n> newer" ("machine" for one) for each attribute of
// `summary.attributes()` under "by attribute:", then "  <machine>: <o> older, <n> newer" for
// each of its top machines under "most older rows:"; each part only when it lists something.
// Names through ShownName.
void WriteFleetFailures(const FleetSummary& summary, TextOutput& out);

// "<o> machines older, <n> newer" ("machine" for one), an attribute's counts.
std::string AttributeCountText(const FleetSummary::AttributeCount& count);

// "expected <n> machines, found <m>" ("machine" for one), for a fleet that is short of them.
std::string ExpectedMachinesText(const FleetTotals& totals);

// "skipped <f> files, <d> folders", each part only when its count is not 0; empty when the
// folders held nothing that was not checked.
std::string SkippedText(const FleetTotals& totals);
// "<n> duplicate machine names" ("name" for one).
std::string DuplicatesText(const FleetTotals& totals);
// Whether the text form shows the machine: when it is not compliant or could not be checked,
// or has newer rows that --report-newer lists.
bool ShownInFleetText(const CheckOutcome& outcome, bool report_newer);
// "== <machine>: <path>", the line before a machine's messages and report; both names through
// ShownName, so that a dump's name cannot make a line of its own. The messages and report
// after it are the single check's, as they are.
void WriteFleetHeading(std::string_view machine, std::string_view path, TextOutput& out);
// "<n> machines: <c> compliant, <o> not compliant, <u> not checked", then what was skipped
// when something was: "; skipped <f> files, <d> folders" (a count of 0 left out), and "; <n>
// duplicate machine names" when some dumps named a machine that one before them named.
void WriteFleetSummary(const FleetTotals& totals, TextOutput& out);

}  // namespace halvecote
