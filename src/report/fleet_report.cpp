#include "report/fleet_report.hpp"

#include <string>

#include "base/exit_status.hpp"
#include "report/diagnostic.hpp"

namespace halvecote {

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

void WriteFleetHeading(std::string_view machine, std::string_view path, TextOutput& out) {
  out.Write("== ");
  out.Write(ShownName(machine));
  out.WriteLine(": ", ShownName(path));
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
