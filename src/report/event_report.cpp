#include "report/event_report.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.hpp"
#include "report/diagnostic.hpp"
#include "report/status_failure.hpp"

namespace halvecote {

namespace {

// A line longer than this is cut, so that a few long names leave room for the others.
constexpr std::size_t kLongestLine = 300;
// Room kept for the last line that counts what was left out.
constexpr std::size_t kLastLineRoom = 40;

// `line` cut to at most kLongestLine bytes, never inside a UTF-8 character.
std::string Cut(std::string line) { return CutUtf8(std::move(line), kLongestLine); }

// "cannot read <path>: <reason>" for a file that could not be read; nothing for one that was
// read, or whose state says something else.
std::optional<std::string> UnreadableLine(const FileOutcome& file) {
  if (file.state != FileState::kUnreadable && file.state != FileState::kChanging &&
      file.state != FileState::kHeldOpen) {
    return std::nullopt;
  }
  std::string line = "cannot read " + ShownName(file.shown_path);
  if (file.reason) {
    line.append(": ").append(ShownName(*file.reason));
  }
  return line;
}

// Why a check that was not made says nothing of the machine: the needed files that could not
// be read, else what the status file was.
std::vector<std::string> NotCheckedLines(const CheckOutcome& outcome) {
  std::vector<std::string> lines;
  for (const FileOutcome& file : outcome.files) {
    if (file.needed) {
      if (std::optional<std::string> line = UnreadableLine(file)) {
        lines.push_back(std::move(*line));
      }
    }
  }
  if (lines.empty()) {
    if (const std::optional<std::string> why = StatusFailureText(outcome)) {
      lines.push_back("status file " + ShownName(outcome.file(InputKind::kStatus).shown_path) +
                      " " + ShownName(*why));
    }
  }
  return lines;
}

std::string SummaryLine(const CheckOutcome& outcome, std::size_t problem_count) {
  std::string line = std::to_string(outcome.older) + " older, " + std::to_string(outcome.newer) +
                     " newer of " + std::to_string(outcome.checked()) + " checked in " +
                     ShownName(outcome.file(InputKind::kStatus).shown_path);
  if (problem_count > 0) {
    line.append("; ").append(std::to_string(problem_count));
    line.append(problem_count == 1 ? " policy problem" : " policy problems");
  }
  return line;
}

std::string RowLine(const RowOutcome& row) {
  std::string line = ShownName(row.name);
  line.append(": desired ").append(ShownName(row.shown_desired()));
  line.append(", actual ").append(ShownName(row.actual.value_or("")));
  if (const std::optional<std::string_view> reason = ReasonName(row.reason)) {
    line.append(" (").append(*reason).append(")");
  }
  return line;
}

std::string ProblemLine(const PolicyProblem& problem) {
  std::string line = ShownName(problem.file);
  if (problem.line > 0) {
    line.append(":").append(std::to_string(problem.line));
  }
  line.append(": ").append(ShownName(problem.name));
  return line.append(": ").append(ShownName(problem.problem));
}

// Appends `more` to the event's lines while they stay within kEventTextLimit, each cut to
// kLongestLine; those that do not fit, and `omitted` more, are counted on a last line
// "... and <n> more <what>".
void AppendLines(std::vector<std::string> more, std::size_t omitted, std::string_view what,
                 platform::LogEvent& event) {
  std::size_t written = 0;
  for (const std::string& line : event.lines) {
    written += line.size() + 2;
  }
  for (std::size_t i = 0; i < more.size(); ++i) {
    std::string line = Cut(std::move(more[i]));
    const bool last = i + 1 == more.size() && omitted == 0;
    if (written + line.size() + 2 + (last ? 0 : kLastLineRoom) > kEventTextLimit) {
      omitted += more.size() - i;
      break;
    }
    written += line.size() + 2;
    event.lines.push_back(std::move(line));
  }
  if (omitted > 0) {
    event.lines.push_back("... and " + std::to_string(omitted) + " more " + std::string(what));
  }
}

platform::LogEvent NewEvent(platform::EventLevel level, std::uint32_t id) {
  platform::LogEvent event;
  event.level = level;
  event.id = id;
  event.headline = EventHeadline(id);
  return event;
}

}  // namespace

std::string_view EventHeadline(std::uint32_t id) {
  switch (id) {
    case kEventCompliant:
      return "The anti-malware status is compliant.";
    case kEventNotCompliant:
      return "The anti-malware status is not compliant.";
    case kEventNotChecked:
      return "The anti-malware status could not be checked.";
    case kEventPolicyProblems:
      return "The anti-malware status is compliant, but the policy has problems.";
    default:
      return {};
  }
}

platform::LogEvent EventOf(const CheckOutcome& outcome) {
  if (!outcome.conclusive) {
    platform::LogEvent event = NewEvent(platform::EventLevel::kError, kEventNotChecked);
    AppendLines(NotCheckedLines(outcome), 0, "reasons", event);
    return event;
  }
  const std::size_t problem_count =
      outcome.policy_problems.size() + outcome.policy_problems_omitted;
  platform::LogEvent event =
      outcome.older > 0   ? NewEvent(platform::EventLevel::kWarning, kEventNotCompliant)
      : problem_count > 0 ? NewEvent(platform::EventLevel::kWarning, kEventPolicyProblems)
                          : NewEvent(platform::EventLevel::kInformation, kEventCompliant);
  event.lines.push_back(Cut(SummaryLine(outcome, problem_count)));
  if (std::optional<std::string> line = UnreadableLine(outcome.file(InputKind::kReferences))) {
    event.lines.push_back(Cut(std::move(*line)));
  }
  if (outcome.older > 0) {
    std::vector<std::string> rows;
    for (const RowOutcome& row : outcome.rows) {
      if (row.state == RowState::kOlder) {
        rows.push_back(RowLine(row));
      }
    }
    AppendLines(std::move(rows), 0, "rows", event);
  } else if (problem_count > 0) {
    std::vector<std::string> problems;
    for (const PolicyProblem& problem : outcome.policy_problems) {
      problems.push_back(ProblemLine(problem));
    }
    AppendLines(std::move(problems), outcome.policy_problems_omitted, "policy problems", event);
  }
  return event;
}

}  // namespace halvecote
