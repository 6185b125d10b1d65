#include "report/nagios_report.hpp"

#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/unicode.hpp"
#include "report/status_failure.hpp"

namespace halvecote {

namespace {

constexpr std::string_view kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
// A row line longer than this is cut, so that a few long names leave room for the others.
constexpr std::size_t kLongestRowLine = 300;
// A command cut short mends nothing: the line that gives it may be longer.
constexpr std::size_t kLongestMendLine = 1024;

// A text from the files, made safe for a plugin line.
std::string PluginText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '|' || byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return safe;
}

// "cannot read <path>: <reason>" for each file of `needed` that was not read.
std::string UnreadableFiles(const CheckOutcome& outcome, bool needed) {
  std::string reason;
  for (const FileOutcome& file : outcome.files) {
    if (file.needed != needed || file.state == FileState::kRead ||
        file.state == FileState::kTooOld || file.state == FileState::kEmpty ||
        file.state == FileState::kNotRead || file.state == FileState::kTooLarge ||
        file.state == FileState::kUnrelated) {
      continue;
    }
    if (!reason.empty()) {
      reason.append("; ");
    }
    reason.append("cannot read ").append(PluginText(file.shown_path));
    if (file.reason) {
      reason.append(": ").append(PluginText(*file.reason));
    }
  }
  return reason;
}

// `line` cut to at most `limit` bytes with "..." at the end, never inside a UTF-8 character.
std::string Cut(std::string line, std::size_t limit) { return CutUtf8(std::move(line), limit); }

// "status dump written <age> ago, older than <allowance>", "status dump <path> holds no
// status line" or "status dump <path> is larger than 1 GiB": why a status file that opened
// gave no check; nothing when it did.
std::optional<std::string> DumpFailureText(const CheckOutcome& outcome) {
  std::optional<std::string> why = StatusFailureText(outcome);
  if (!why) {
    return std::nullopt;
  }
  std::string text = "status dump ";
  if (const FileState state = outcome.file(InputKind::kStatus).state;
      state == FileState::kEmpty || state == FileState::kTooLarge ||
      state == FileState::kUnrelated) {
    text.append(PluginText(outcome.file(InputKind::kStatus).shown_path)).append(" ");
  }
  return text.append(*why);
}

// " policy_problems=<n>;;;0", the performance data of a policy's problems.
std::string ProblemsFigure(std::size_t count) {
  return " policy_problems=" + std::to_string(count) + ";;;0";
}

// "; <n> policy problem(s)" on a first line, which is all that some agents show, so that a
// WARNING that comes of the policy alone says so; nothing for none.
std::string ProblemsText(std::size_t count) {
  if (count == 0) {
    return {};
  }
  return "; " + std::to_string(count) + (count == 1 ? " policy problem" : " policy problems");
}

// A policy with problems, or one that others may write, cannot be trusted to have decided
// an all-clear: it is no OK, but neither does it hide a worse state.
int WithPolicy(int state, std::size_t problem_count) {
  return state == kNagiosOk && problem_count > 0 ? kNagiosWarning : state;
}

// The performance data of every first line; a count the check could not make is 'U', which
// the plugin guidelines keep for a value that could not be determined.
std::string PerformanceData(const CheckOutcome& outcome) {
  const bool made = outcome.conclusive;
  const auto count = [made](int value) { return made ? std::to_string(value) : std::string("U"); };
  const std::string most = std::to_string(kMaxAttributes);
  std::string data = " | older=";
  data.append(count(outcome.older)).append(";;0;0;").append(most);
  data.append(" newer=").append(count(outcome.newer)).append(";0;;0;").append(most);
  data.append(" checked=").append(count(outcome.checked())).append(";;;0;").append(most);
  const FileOutcome& status = outcome.file(InputKind::kStatus);
  data.append(ProblemsFigure(outcome.policy_problems.size() + outcome.policy_problems_omitted));
  if (outcome.max_age && status.modified) {
    // The dump's age, critical beyond the allowance, so that a graph shows it grow.
    data.append(" age=").append(std::to_string(outcome.checked_at - *status.modified));
    data.append("s;;").append(std::to_string(*outcome.max_age)).append(";0");
  }
  return data;
}

// Room kept for the last line that counts what was left out.
constexpr std::size_t kLastLineRoom = 40;
// Room kept for the fleet's first line, which is written last.
constexpr std::size_t kFleetFirstLineRoom = 200;

std::string RowLine(const RowOutcome& row) {
  std::string line = PluginText(row.name);
  line.append(": desired ").append(PluginText(row.shown_desired()));
  line.append(", actual ").append(PluginText(row.actual.value_or("")));
  if (const std::optional<std::string_view> reason = ReasonName(row.reason)) {
    line.append(" (").append(*reason).append(")");
  }
  return Cut(std::move(line), kLongestRowLine);
}

// "policy: <file>:<line>: <name>: <problem>" for each problem of the policy the check read;
// after one of who may write it, "policy: <path>: <who> may change it; to take that away:
// <command>", with it, so that the two are kept or left out together.
std::vector<std::string> ProblemLines(const std::vector<PolicyProblem>& problems) {
  std::vector<std::string> lines;
  for (const PolicyProblem& problem : problems) {
    std::string line = "policy: ";
    line.append(PluginText(problem.file));
    if (problem.line > 0) {
      line.append(":").append(std::to_string(problem.line));
    }
    line.append(": ").append(PluginText(problem.name));
    line.append(": ").append(PluginText(problem.problem));
    line = Cut(std::move(line), kLongestRowLine);
    if (!problem.mend.empty()) {
      std::string mend = "policy: " + PluginText(problem.name) + ": " + PluginText(problem.who);
      mend.append(" may change it; to take that away: ").append(PluginText(problem.mend));
      line.append("\n").append(Cut(std::move(mend), kLongestMendLine));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Writes `lines` while the output stays within what agents keep, `written` bytes being out
// already; those that do not fit are counted on a last line "... and <n> more <what>", for
// which room is kept while lines remain here or `more_follow`. Returns whether all were
// written.
bool WriteLines(const std::vector<std::string>& lines, std::string_view what, bool more_follow,
                std::size_t& written, TextOutput& out) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size() && !more_follow;
    if (written + lines[i].size() + 1 + (last ? 0 : kLastLineRoom) > kNagiosOutputLimit) {
      std::string rest = "... and " + std::to_string(lines.size() - i) + " more ";
      out.WriteLine(rest.append(what));
      return false;
    }
    out.WriteLine(lines[i]);
    written += lines[i].size() + 1;
  }
  return true;
}

// The long output after the first line: the rows listed, then, when they all fit, the
// policy's problems, whose count the performance data gives in any case.
void WriteLongOutput(const std::vector<std::string>& row_lines,
                     const std::vector<std::string>& problem_lines, std::size_t written,
                     TextOutput& out) {
  if (WriteLines(row_lines, "rows", !problem_lines.empty(), written, out)) {
    WriteLines(problem_lines, "policy problems", false, written, out);
  }
}

}  // namespace

int WriteNagiosUnknown(std::string_view reason, TextOutput& out) {
  out.WriteLine("HALVECOTE UNKNOWN - ", PluginText(reason));
  return kNagiosUnknown;
}

int WriteNagiosReport(const CheckOutcome& outcome, TextOutput& out) {
  const std::string unreadable = UnreadableFiles(outcome, true);
  if (!unreadable.empty()) {
    return WriteNagiosUnknown(unreadable, out);
  }
  if (const std::optional<std::string> failure = DumpFailureText(outcome)) {
    const std::string line = "HALVECOTE CRITICAL - " + *failure + PerformanceData(outcome);
    out.WriteLine(line);
    WriteLongOutput({}, ProblemLines(outcome.policy_problems), line.size() + 1, out);
    return kNagiosCritical;
  }
  const std::size_t problem_count =
      outcome.policy_problems.size() + outcome.policy_problems_omitted;
  const int state = WithPolicy(outcome.older > 0   ? kNagiosCritical
                               : outcome.newer > 0 ? kNagiosWarning
                                                   : kNagiosOk,
                               problem_count);
  const std::string older_text = std::to_string(outcome.older);
  const std::string newer_text = std::to_string(outcome.newer);
  const std::string checked_text = std::to_string(outcome.checked());
  // Appended piece by piece: GCC 12 warns falsely about chains of operator+ (its bug 105329).
  std::string line = "HALVECOTE ";
  line.append(kStateNames[state]).append(" - ").append(older_text).append(" older, ");
  line.append(newer_text).append(" newer of ").append(checked_text).append(" checked");
  // A file the check can do without still changes what it says: VER rows without their
  // references.
  const std::string also_unreadable = UnreadableFiles(outcome, false);
  if (!also_unreadable.empty()) {
    line.append("; ").append(also_unreadable);
  }
  line.append(ProblemsText(problem_count));
  line.append(PerformanceData(outcome));
  out.WriteLine(line);

  std::vector<std::string> row_lines;
  for (const RowState wanted : {RowState::kOlder, RowState::kNewer}) {
    for (const RowOutcome& row : outcome.rows) {
      if (row.state == wanted) {
        row_lines.push_back(RowLine(row));
      }
    }
  }
  WriteLongOutput(row_lines, ProblemLines(outcome.policy_problems), line.size() + 1, out);
  return state;
}

void NagiosFleetReport::Add(std::string_view machine, const CheckOutcome& outcome) {
  summary_.Add(machine, outcome);
  std::string line = PluginText(machine);
  line.append(": ");
  if (const std::string unreadable = UnreadableFiles(outcome, true); !unreadable.empty()) {
    line.append(unreadable);
  } else if (const std::optional<std::string> failure = DumpFailureText(outcome)) {
    line.append(*failure);
  } else if (outcome.older > 0 || (outcome.conclusive && outcome.newer > 0)) {
    line.append(std::to_string(outcome.older)).append(" older, ");
    line.append(std::to_string(outcome.newer)).append(" newer");
  } else {
    return;
  }
  AddLine(std::move(line), outcome.older > 0 || !outcome.conclusive ? machines_ : with_newer_);
}

void NagiosFleetReport::AddDuplicate(std::string_view machine, std::string_view path,
                                     std::string_view first) {
  std::string line = PluginText(machine);
  line.append(": ").append(PluginText(path)).append(" names it again after ");
  line.append(PluginText(first));
  AddLine(std::move(line), machines_);
}

void NagiosFleetReport::SetPolicy(const std::vector<PolicyProblem>& problems, std::size_t omitted) {
  problem_lines_ = ProblemLines(problems);
  problem_count_ = problems.size() + omitted;
}

void NagiosFleetReport::AddLine(std::string line, KeptLines& kept) {
  line = Cut(std::move(line), kLongestRowLine);
  // No more is kept than the output could hold: the first line and the summary come before,
  // and whatever did not fit is counted.
  if (kept.left_out > 0 ||
      kFleetFirstLineRoom + kept.bytes + line.size() + 1 + kLastLineRoom > kNagiosOutputLimit) {
    ++kept.left_out;
    return;
  }
  kept.bytes += line.size() + 1;
  kept.lines.push_back(std::move(line));
}

int NagiosFleetReport::Write(const FleetTotals& totals, bool list_failed, TextOutput& out) const {
  const int state =
      WithPolicy(totals.noncompliant > 0 ? kNagiosCritical
                 : totals.unchecked > 0 || totals.with_newer > 0 || totals.fewer_than_expected()
                     ? kNagiosWarning
                 : list_failed ? kNagiosUnknown
                               : kNagiosOk,
                 problem_count_);
  const std::string machines = std::to_string(totals.machines);
  const std::string noncompliant = std::to_string(totals.noncompliant);
  const std::string unchecked = std::to_string(totals.unchecked);
  std::string line = "HALVECOTE ";
  line.append(kStateNames[state]).append(" - ").append(noncompliant).append(" of ");
  line.append(machines).append(totals.machines == 1 ? " machine" : " machines");
  line.append(" not compliant, ").append(unchecked).append(" not checked");
  if (list_failed) {
    line.append(", the list of dumps broke off");
  }
  // A WARNING of newer rows alone says so where agents show it.
  if (totals.with_newer > 0) {
    line.append("; ").append(std::to_string(totals.with_newer));
    line.append(totals.with_newer == 1 ? " machine with newer rows" : " machines with newer rows");
  }
  line.append(ProblemsText(problem_count_));
  line.append(" | machines=").append(machines).append(" noncompliant=").append(noncompliant);
  line.append(" unchecked=").append(unchecked);
  line.append(ProblemsFigure(problem_count_));
  std::vector<std::string> head = {std::move(line)};
  if (totals.fewer_than_expected()) {
    head.push_back(ExpectedMachinesText(totals));
  }
  // What was skipped is a line or two, written whatever comes before: room is kept for it.
  std::vector<std::string> tail;
  if (std::string skipped = SkippedText(totals); !skipped.empty()) {
    tail.push_back(std::move(skipped));
  }
  if (totals.duplicates > 0) {
    tail.push_back(DuplicatesText(totals));
  }
  std::size_t tail_room = 0;
  for (const std::string& each : tail) {
    tail_room += each.size() + 1;
  }

  std::vector<std::string> attribute_lines;
  for (const FleetSummary::AttributeCount& count : summary_.attributes()) {
    std::string each = "attribute: ";
    each.append(PluginText(count.name)).append(": ").append(AttributeCountText(count));
    attribute_lines.push_back(Cut(std::move(each), kLongestRowLine));
  }
  std::vector<std::string> top_lines;
  for (const FleetSummary::RankedMachine& machine : summary_.top_machines()) {
    std::string each = "top: ";
    each.append(PluginText(machine.machine)).append(": ");
    each.append(std::to_string(machine.older)).append(" older, ");
    each.append(std::to_string(machine.newer)).append(" newer");
    top_lines.push_back(Cut(std::move(each), kLongestRowLine));
  }
  std::vector<std::string> machine_lines = machines_.lines;
  machine_lines.insert(machine_lines.end(), with_newer_.lines.begin(), with_newer_.lines.end());

  std::size_t written = 0;
  for (const std::string& each : head) {
    out.WriteLine(each);
    written += each.size() + 1;
  }
  // Each part as far as it fits, with room kept for the lines that count what did not (its
  // own, and the policy's problems'), and for the tail. Once a part has not fitted whole,
  // those after it are only counted, so that no line stands out of its order.
  const std::size_t room =
      3 * kLastLineRoom + tail_room + (problem_lines_.empty() ? 0 : kLastLineRoom);
  bool full = false;
  const auto write_part = [&](const std::vector<std::string>& lines, std::size_t more,
                              std::string_view what) {
    std::size_t i = 0;
    for (; !full && i < lines.size(); ++i) {
      if (written + lines[i].size() + 1 + room > kNagiosOutputLimit) {
        break;
      }
      out.WriteLine(lines[i]);
      written += lines[i].size() + 1;
    }
    if (const std::size_t rest = lines.size() - i + more; rest > 0) {
      std::string counted = "... and " + std::to_string(rest) + " more ";
      counted.append(what);
      out.WriteLine(counted);
      written += counted.size() + 1;
      full = true;
    }
  };
  write_part(attribute_lines, 0, "attributes");
  write_part(top_lines, 0, "top machines");
  write_part(machine_lines, machines_.left_out + with_newer_.left_out, "machines");
  for (const std::string& each : tail) {
    out.WriteLine(each);
    written += each.size() + 1;
  }
  WriteLines(problem_lines_, "policy problems", false, written, out);
  return state;
}

}  // namespace halvecote
