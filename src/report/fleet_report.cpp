/*
 * Gathers the results of many machine checks and turns them into text and one exit status. Each
 * outcome can be fed to two independent collectors: the totals, which only count, and the summary,
 * which also counts per attribute and keeps a bounded heap of the worst machines. The attribute
 * names must be set for the per-attribute list to show anything, since its rows are matched to
 * names by index. The writers at the end only read what was collected.
 */
#include "report/fleet_report.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "base/exit_status.hpp"
#include "report/diagnostic.hpp"

namespace halvecote {

// Each outcome raises exactly one of unchecked, noncompliant and compliant, so the three always
// add up to the machines added here. with_newer cuts across them: a conclusive outcome with 2
// older and 1 newer rows raises both noncompliant and with_newer.
void FleetTotals::Add(const CheckOutcome& outcome) {
  ++machines;
  if (!outcome.conclusive) {
    ++unchecked;
    any_unreadable = any_unreadable || outcome.exit_status == kExitInputUnreadable;
  } else if (outcome.older > 0) {
    ++noncompliant;
  } else {
    ++compliant;
  }
  if (outcome.conclusive && outcome.newer > 0) {
    ++with_newer;
  }
}

// The order of the tests is the precedence: one noncompliant machine gives 1 even when others
// could not be read.
int FleetTotals::exit_status() const {
  if (noncompliant > 0) {
    return 1;
  }
  if (unchecked > 0) {
    return any_unreadable ? kExitInputUnreadable : kExitDataError;
  }
  // Machines that gave no dump at all were not checked either.
  return fewer_than_expected() ? kExitDataError : 0;
}

namespace {

// Whether `a` ranks before `b` among the machines with the most older rows.
bool RanksBefore(const FleetSummary::RankedMachine& a, const FleetSummary::RankedMachine& b) {
  // The order added breaks ties, so no two machines rank equal and the result does not depend on
  // how the heap arranges them.
  return a.older != b.older ? a.older > b.older : a.order < b.order;
}

}  // namespace

void FleetSummary::SetAttributes(const AttributeTable& table) {
  names_.clear();
  for (const AttributeRecord& record : table.rows()) {
    names_.push_back(record.name);
  }
}

void FleetSummary::Add(std::string_view machine, const CheckOutcome& outcome) {
  // The number is taken before the early return, so a machine that was not checked uses one up
  // too; only the relative order matters.
  const std::size_t order = added_++;
  if (!outcome.conclusive) {
    return;
  }
  // A row's bit at a time; a table holds fewer rows than the bits.
  const auto count = [](std::uint64_t bits, std::array<std::size_t, kMaxAttributes>& counts) {
    // Clearing the lowest set bit each time visits only the set rows: binary 1010 counts row 1,
    // becomes 1000, counts row 3, then ends the loop.
    for (; bits != 0; bits &= bits - 1) {
      if (const auto row = static_cast<std::size_t>(std::countr_zero(bits)); row < counts.size()) {
        ++counts[row];
      }
    }
  };
  count(outcome.older_rows, older_);
  count(outcome.newer_rows, newer_);
  // Leaving here when top_ is 0 also keeps the code below from reading the front of an empty heap.
  if (top_ == 0 || outcome.older == 0) {
    return;
  }
  RankedMachine ranked{std::string(machine), outcome.older, outcome.newer, order};
  // The heap's front is the kept machine that ranks last: the one a better machine replaces.
  if (kept_.size() < top_) {
    kept_.push_back(std::move(ranked));
    std::push_heap(kept_.begin(), kept_.end(), RanksBefore);
  } else if (RanksBefore(ranked, kept_.front())) {
    // pop_heap moves the front to the back, where it is overwritten. With top_ 2 and machines of 5
    // and 3 older rows kept, one with 4 replaces the 3; a later one with 3 does not, as the tie
    // goes to the earlier.
    std::pop_heap(kept_.begin(), kept_.end(), RanksBefore);
    kept_.back() = std::move(ranked);
    std::push_heap(kept_.begin(), kept_.end(), RanksBefore);
  }
}

// The returned names are views into names_, so the list must not outlive the summary or a new call
// of SetAttributes.
std::vector<FleetSummary::AttributeCount> FleetSummary::attributes() const {
  std::vector<AttributeCount> counts;
  for (std::size_t row = 0; row < names_.size() && row < older_.size(); ++row) {
    if (older_[row] > 0 || newer_[row] > 0) {
      counts.push_back({names_[row], older_[row], newer_[row]});
    }
  }
  // The list was built in row order, and the stable sort keeps that order for equal counts.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const AttributeCount& a, const AttributeCount& b) {
                     return a.older != b.older ? a.older > b.older : a.newer > b.newer;
                   });
  return counts;
}

std::vector<FleetSummary::RankedMachine> FleetSummary::top_machines() const {
  // A heap is only partly ordered, so a copy is sorted and kept_ stays a valid heap for further
  // calls of Add.
  std::vector<RankedMachine> top = kept_;
  std::sort(top.begin(), top.end(), RanksBefore);
  return top;
}

std::string AttributeCountText(const FleetSummary::AttributeCount& count) {
  std::string text = std::to_string(count.older);
  text.append(count.older == 1 ? " machine older, " : " machines older, ");
  return text.append(std::to_string(count.newer)).append(" newer");
}

void WriteFleetFailures(const FleetSummary& summary, TextOutput& out) {
  const std::vector<FleetSummary::AttributeCount> attributes = summary.attributes();
  if (!attributes.empty()) {
    out.WriteLine("by attribute:");
  }
  for (const FleetSummary::AttributeCount& count : attributes) {
    out.Write("  ");
    out.Write(ShownName(count.name));
    out.WriteLine(": ", AttributeCountText(count));
  }
  const std::vector<FleetSummary::RankedMachine> top = summary.top_machines();
  if (!top.empty()) {
    out.WriteLine("most older rows:");
  }
  for (const FleetSummary::RankedMachine& machine : top) {
    std::string counts = std::to_string(machine.older);
    counts.append(" older, ").append(std::to_string(machine.newer)).append(" newer");
    out.Write("  ");
    out.Write(ShownName(machine.machine));
    out.WriteLine(": ", counts);
  }
}

std::string ExpectedMachinesText(const FleetTotals& totals) {
  const std::size_t expected = totals.expected_machines.value_or(0);
  std::string text = "expected " + std::to_string(expected);
  text.append(expected == 1 ? " machine, found " : " machines, found ");
  return text.append(std::to_string(totals.distinct_machines()));
}

std::string SkippedText(const FleetTotals& totals) {
  std::string text;
  const auto add = [&](std::size_t count, const char* one, const char* many) {
    if (count > 0) {
      // The first part that is not 0 brings the word "skipped", later ones a comma: 2 files and 1
      // folder give "skipped 2 files, 1 folder", 0 and 1 give "skipped 1 folder".
      text.append(text.empty() ? "skipped " : ", ").append(std::to_string(count));
      text.append(count == 1 ? one : many);
    }
  };
  add(totals.skipped_files, " file", " files");
  add(totals.skipped_folders, " folder", " folders");
  return text;
}

std::string DuplicatesText(const FleetTotals& totals) {
  return std::to_string(totals.duplicates) +
         (totals.duplicates == 1 ? " duplicate machine name" : " duplicate machine names");
}

bool ShownInFleetText(const CheckOutcome& outcome, bool report_newer) {
  return !outcome.conclusive || outcome.older > 0 || (report_newer && outcome.newer > 0);
}

namespace {

// Writes `name` as ShownName shows it. Most names are printable ASCII with no backslash, which
// shows as it is, and a fleet writes two for every machine it reports.
void WriteShownName(std::string_view name, TextOutput& out) {
  // A byte of 0x80 or more fails this test whether char is signed or not: it is either negative or
  // above 0x7F.
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; })) {
    out.Write(name);
  } else {
    out.Write(ShownName(name));
  }
}

}  // namespace

void WriteFleetHeading(std::string_view machine, std::string_view path, TextOutput& out) {
  out.Write("== ");
  WriteShownName(machine, out);
  out.Write(": ");
  WriteShownName(path, out);
  out.Write("\n");
}

void WriteFleetSummary(const FleetTotals& totals, TextOutput& out) {
  std::string line = std::to_string(totals.machines);
  line.append(totals.machines == 1 ? " machine: " : " machines: ");
  line.append(std::to_string(totals.compliant)).append(" compliant, ");
  line.append(std::to_string(totals.noncompliant)).append(" not compliant, ");
  line.append(std::to_string(totals.unchecked)).append(" not checked");
  if (const std::string skipped = SkippedText(totals); !skipped.empty()) {
    line.append("; ").append(skipped);
  }
  if (totals.duplicates > 0) {
    line.append("; ").append(DuplicatesText(totals));
  }
  out.WriteLine(line);
}

}  // namespace halvecote
