// The text form of the policy's problems (--check-definitions); its JSON form is
// WriteJsonPolicyProblems, beside the check's JSON report.
#pragma once

#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote {

// One line a problem, "<file>:<line>: <name>: <problem>", then "no problems found" or
// "<n> problem(s) in <files with problems, comma-separated>", of a policy read to the end.
// Nothing when a file could not be read: the diagnostics say which.
void WritePolicyProblemsReport(const Policy& policy, TextOutput& out);

// The problems of the policy a fleet was checked against, after its summary: each line as
// above, then "<n> policy problem(s) in <files>", and "; the first <k> listed" when a check
// kept only those. Nothing when there are none.
void WriteCheckedPolicyProblems(const Policy& policy, TextOutput& out);

}  // namespace halvecote
