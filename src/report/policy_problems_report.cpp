/*
 * Writes the policy's problems as text, either as the whole answer to a listing of them or as an
 * addition after a fleet's summary. Both public functions print one line a problem through
 * WriteProblemLines and close with a count and the names FilesWithProblems gathers. They differ
 * when there is nothing to list: the first says so, the second stays silent. Nothing is kept
 * between calls.
 */
#include "report/policy_problems_report.hpp"

#include <algorithm>
#include <string>

#include "base/exit_status.hpp"

namespace halvecote {

namespace {

void WriteProblemLines(const Policy& policy, TextOutput& out) {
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
}

// "<files with problems, comma-separated>", the arguments last.
std::string FilesWithProblems(const Policy& policy) {
  std::string files;
  bool first = true;
  // The order here is the order of the names in the summary, and a file is named once however many
  // problems it has.
  for (const FileOutcome* file : {&policy.definitions_file, &policy.references_file}) {
    const bool has_problems = std::any_of(
        policy.problems.begin(), policy.problems.end(),
        [&](const PolicyProblem& problem) { return problem.file == file->message_name; });
    if (has_problems) {
      files.append(first ? "" : ", ").append(file->message_name);
      first = false;
    }
  }
  if (std::any_of(policy.problems.begin(), policy.problems.end(),
                  [](const PolicyProblem& problem) { return problem.file == kArgumentsName; })) {
    files.append(first ? "the " : ", the ").append(kArgumentsName);
  }
  return files;
}

}  // namespace

void WritePolicyProblemsReport(const Policy& policy, TextOutput& out) {
  // Tested before anything is written: "no problems found" would otherwise stand for a file that
  // was not read.
  if (PolicyProblemsStatus(policy) == kExitInputUnreadable) {
    return;
  }
  WriteProblemLines(policy, out);
  if (policy.problems.empty()) {
    out.WriteLine("no problems found");
    return;
  }
  const std::size_t count = policy.problems.size();
  std::string summary = std::to_string(count) + (count == 1 ? " problem in " : " problems in ");
  out.WriteLine(summary.append(FilesWithProblems(policy)));
}

void WriteCheckedPolicyProblems(const Policy& policy, TextOutput& out) {
  if (policy.problems.empty()) {
    return;
  }
  WriteProblemLines(policy, out);
  // Counts the omitted problems too: 20 kept and 5 omitted give "25 policy problems in ...; the
  // first 20 listed".
  const std::size_t count = policy.problems.size() + policy.problems_omitted;
  std::string summary =
      std::to_string(count) + (count == 1 ? " policy problem in " : " policy problems in ");
  summary.append(FilesWithProblems(policy));
  if (policy.problems_omitted > 0) {
    summary.append("; the first ").append(std::to_string(policy.problems.size()));
    summary.append(" listed");
  }
  out.WriteLine(summary);
}

}  // namespace halvecote
