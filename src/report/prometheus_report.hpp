// The report of a finished check in the Prometheus text exposition format, for a textfile
// collector to serve beside the machine's other metrics. Every metric has its # HELP and
// # TYPE lines and is a gauge; a metric without a sample is left out whole:
//   halvecote_check_success                  1 when the check was made, else 0 (a file it
//                                            needs unreadable, changing, held open, too old
//                                            or too large)
//   halvecote_check_failure{reason}          1 when the check was not made, the reason naming
//                                            the file that stopped it: definitions_unreadable,
//                                            status_unreadable, status_changing,
//                                            status_held_open, status_too_old, status_empty,
//                                            status_too_large or status_unrelated, the first
//                                            of these that holds; no sample when it was made
//   halvecote_exit_status                    the status of text and JSON mode
//   halvecote_rows{result}                   the counts: older, newer, compliant, ignored (all
//                                            0 when the check was not made)
//   halvecote_row_compliant{name,type}       1 or 0 for each row not ignored; a newer row is 0
//   halvecote_row_time_seconds{name}         D_T rows: the status time as read
//   halvecote_row_threshold_seconds{name}    D_T rows: the moment it had to reach
//   halvecote_check_timestamp_seconds        the moment of the check
//   halvecote_status_file_modified_seconds   when the status file was last written
//   halvecote_policy_problems                how many problems --check-definitions finds in
//                                            the policy the check read; once an exposition
//   halvecote_policy_writable_by_others      1 when others than the administrators may
//                                            write the definition or reference version file
//                                            read, or their folder, else 0; no sample when the
//                                            system cannot tell; once an exposition
//   halvecote_policy_file_unreadable{file}   definitions, references: 1 when the file could
//                                            not be read, else 0; once an exposition. A check
//                                            goes on without the references (its VER rows
//                                            that name one then find no version), so this is
//                                            where their file's failure shows
//   halvecote_build_info{version}            1, once an exposition, with the program's version
// Moments are seconds since the epoch; one that is not known has no sample. Samples carry no
// timestamp of their own, which textfile collectors refuse.
// Label values are the names as defined, a sequence that is no UTF-8 replaced by U+FFFD, with
// '\', '"' and line feeds escaped. A name defined more than once gives a series for each row:
// the first keeps the plain labels and every later one adds occurrence="2", "3" and so on, in
// definition order, so no two series are the same and the first one's series does not change
// when a repeat is added. Names that differ only in bytes that are no UTF-8 repair to the same
// label value, and count as repeats of each other.
//
// A check of many dumps (--fleet) gives one exposition, whose size follows the fleet's
// problems rather than its size: what holds for the whole run is written once, and each
// machine has only what is its own.
//   halvecote_fleet_run_timestamp_seconds    the moment of the run, which judged every dump
//   halvecote_fleet_machines{state}          compliant, not_compliant, unchecked: the dumps
//                                            in each state (FleetTotals)
//   halvecote_fleet_duplicate_machines       dumps whose machine a dump before them named
//   halvecote_fleet_expected_machines        --expect-machines, when it was given
// These, the policy's families and the build info carry output="<--output as given>" when the
// run wrote to a file, so that two runs served by one collector (a site each) have series of
// their own and an alert can name the file that stopped. Each machine's series carry a
// machine label and are: halvecote_check_success, halvecote_check_failure,
// halvecote_rows for the results whose count is not 0 (the ignored rows are the policy's, and
// alike on every machine, so they are left out), the row series of the rows not compliant and
// halvecote_status_file_modified_seconds. There is no exit status (the rows and the failure
// say it) and no check timestamp (the run's says it): a machine whose rows are all compliant
// has three series. A dump whose machine a dump given before named too adds
// machine_occurrence="2", "3" and so on, as a repeated row does, so no two series are the
// same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"
#include "report/fleet_report.hpp"

namespace halvecote {

void WritePrometheusReport(const CheckOutcome& outcome, TextOutput& out);

// The sample lines of one or more checks, family by family, to be written together.
struct PrometheusSamples {
  std::vector<std::string> families;  // in the order the families are written

  // Adds the samples of `more` after those of each family.
  void Append(const PrometheusSamples& more);
};
// Which of a check's series are written: all of a single check's, or what is a fleet's
// machine's own.
enum class SampleScope { kSingleCheck, kFleetMachine };
// The samples of `outcome`, each series with the label pairs `labels` (`name="value"`, comma
// separated; empty for none) first.
PrometheusSamples SamplesOf(const CheckOutcome& outcome, std::string_view labels,
                            SampleScope scope);
// The build info's one sample, which no check's samples include: an exposition has it once,
// however many checks it holds.
PrometheusSamples BuildInfoSamples(std::string_view labels = {});
// The count of the policy's problems, whether others may write it and whether its files were
// read, which an exposition of many checks of one policy has once, without a machine label.
PrometheusSamples PolicySamples(const Policy& policy, std::string_view labels = {});
// What a fleet's run says once, of the whole run that started at `run_at`.
PrometheusSamples FleetSamples(const FleetTotals& totals, std::int64_t run_at,
                               std::string_view labels);
// How many families there are: PrometheusSamples::families has one entry each.
std::size_t PrometheusFamilyCount();
// The # HELP and # TYPE lines of the family at `index`.
void WritePrometheusFamilyHeader(std::size_t index, TextOutput& out);
// Each family that has samples: its # HELP and # TYPE lines, then its samples.
void WritePrometheusFamilies(const PrometheusSamples& samples, TextOutput& out);
// `name="value"`, the value made a valid label value.
std::string PrometheusLabel(std::string_view name, std::string_view value);

}  // namespace halvecote
