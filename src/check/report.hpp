// The command line, the report and the exit status of one run.
//
// Report layout: nothing when every row passed; otherwise a header line, then under
// "------ Non Compliant / Older Version ------" one line per Older row in slot order, and,
// when ReportNewer is set, the Newer rows under their own title. Every line is three
// right-aligned columns of at least 32, 25 and 25 bytes separated by one space; a longer
// text is printed whole and pushes the rest of its line to the right.
#pragma once

#include <string>

#include "check/compliance_check.hpp"
#include "check/text_output.hpp"

namespace halvecote {

// The exit status of a check whose definition file could not be read: it did not run, and
// must not look like a machine with nothing to report. 0 to 63 are counts of listed rows.
inline constexpr int kExitDefinitionsUnreadable = 66;

// What the positional arguments set: program [status-path [engine [product [signature
// [nis-engine]]]]]. Missing ones keep their defaults; arguments after the fifth are ignored.
struct Arguments {
  std::string status_path;
  ReferenceVersions references;
};
Arguments ParseArguments(int argc, const char* const* argv);

// Writes the report of a finished check; returns the number of Older rows listed.
int WriteReport(const ComplianceCheck& check, TextOutput& out);

// The process exit status for a finished check whose report listed `listed` rows.
int ExitStatus(const ComplianceCheck& check, int listed);

}  // namespace halvecote
