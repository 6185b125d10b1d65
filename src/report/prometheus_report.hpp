// The report of a finished check in the Prometheus text exposition format, for a textfile
// collector to serve beside the machine's other metrics. Every metric has its # HELP and
// # TYPE lines and is a gauge; a metric without a sample is left out whole:
//   halvecote_check_success                  1 when the check was made, else 0 (a file it
//                                            needs unreadable, changing, held open, too old
//                                            or too large)
//   halvecote_check_failure{reason}          1 when the check was not made, the reason naming
//                                            the file that stopped it: definitions_unreadable,
//                                            references_unreadable, status_unreadable,
//                                            status_changing, status_held_open,
//                                            status_too_old, status_empty,
//                                            status_too_large or status_unrelated, the
//                                            first of these that holds; no sample when it
//                                            was made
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
// A check of many dumps (--fleet) gives one exposition: every series gains a machine label,
// each family's HELP and TYPE come once, the build info comes once without a machine label
// (BuildInfoSamples, which the writer of the exposition adds), and of the rows only those not
// compliant have series, so that its size follows the problems rather than the fleet. A dump
// whose machine a dump given before named too adds machine_occurrence="2", "3" and so on, as
// a repeated row does, so no two series are the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

void WritePrometheusReport(const CheckOutcome& outcome, TextOutput& out);

// The sample lines of one or more checks, family by family, to be written together.
struct PrometheusSamples {
  std::vector<std::string> families;  // in the order the families are written

  // Adds the samples of `more` after those of each family.
  void Append(const PrometheusSamples& more);
};
// The samples of `outcome`, each series with the label pairs `labels` (`name="value"`, comma
// separated; empty for none) first; of the rows only those not compliant when
// `problem_rows_only`.
PrometheusSamples SamplesOf(const CheckOutcome& outcome, std::string_view labels,
                            bool problem_rows_only);
// The build info's one sample, which no check's samples include: an exposition has it once,
// however many checks it holds.
PrometheusSamples BuildInfoSamples();
// The count of the policy's problems and whether others may write it, which an exposition
// of many checks of one policy has once, without a machine label.
PrometheusSamples PolicySamples(const Policy& policy);
// How many families there are: PrometheusSamples::families has one entry each.
std::size_t PrometheusFamilyCount();
// The # HELP and # TYPE lines of the family at `index`.
void WritePrometheusFamilyHeader(std::size_t index, TextOutput& out);
// Each family that has samples: its # HELP and # TYPE lines, then its samples.
void WritePrometheusFamilies(const PrometheusSamples& samples, TextOutput& out);
// `name="value"`, the value made a valid label value.
std::string PrometheusLabel(std::string_view name, std::string_view value);

}  // namespace halvecote
