#include "report/policy_problems_report.hpp"

#include <algorithm>
#include <string>

#include "base/exit_status.hpp"

namespace halvecote {

void WritePolicyProblemsReport(const Policy& policy, TextOutput& out) {
  if (PolicyProblemsStatus(policy) == kExitInputUnreadable) {
    return;
  }
  for (const PolicyProblem& problem : policy.problems) {
    out.Write(problem.file);
    // The arguments have no lines.
    if (problem.line > 0) {
      out.Write(":");
      out.Write(std::to_string(problem.line));
    }
    out.Write(": ");
    out.Write(problem.name);
    out.WriteLine(": ", problem.problem);
  }
  if (policy.problems.empty()) {
    out.WriteLine("no problems found");
    return;
  }
  const std::size_t count = policy.problems.size();
  std::string summary = std::to_string(count) + (count == 1 ? " problem in " : " problems in ");
  bool first = true;
  for (const FileOutcome* file : {&policy.definitions_file, &policy.references_file}) {
    const bool has_problems = std::any_of(
        policy.problems.begin(), policy.problems.end(),
        [&](const PolicyProblem& problem) { return problem.file == file->message_name; });
    if (has_problems) {
      summary.append(first ? "" : ", ").append(file->message_name);
      first = false;
    }
  }
  if (std::any_of(policy.problems.begin(), policy.problems.end(),
                  [](const PolicyProblem& problem) { return problem.file == kArgumentsName; })) {
    summary.append(first ? "the " : ", the ").append(kArgumentsName);
  }
  out.WriteLine(summary);
}

}  // namespace halvecote
