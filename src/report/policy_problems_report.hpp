// The text form of the check of the definition files (--check-definitions); its JSON form is
// WriteJsonLint, beside the check's JSON report.
#pragma once

#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote {

// One line a problem, "<file>:<line>: <name>: <problem>", then "no problems found" or
// "<n> problem(s) in <files with problems, comma-separated>". Nothing when a file could not be
// read: the diagnostics say which.
void WriteLintReport(const LintOutcome& outcome, TextOutput& out);

}  // namespace halvecote
