#include "fleet/fleet_check.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/duration.hpp"
#include "base/exit_status.hpp"
#include "base/ordered_pool.hpp"
#include "check/status_wait.hpp"
#include "fleet/machine_names.hpp"
#include "fleet/record_spool.hpp"
#include "input/message_log.hpp"
#include "platform/system.hpp"
#include "report/diagnostic.hpp"
#include "report/fleet_report.hpp"

namespace halvecote {

namespace {

// How many results may wait for the one before them to be written, for each worker: enough
// to keep the workers busy past a slow dump, few enough that memory stays flat.
constexpr std::size_t kWindowPerWorker = 16;

// The most workers a fleet check starts unless asked for more. A dump checks in some 30 µs,
// and every result goes through the one thread that writes them in order: on 5,000 dumps
// the wall time stops falling at about 4 workers, while 8 take half as much CPU again and 15
// twice as much, waiting on each other (bench/fleet, bench/RESULTS.md).
constexpr unsigned kMostDefaultWorkers = 4;

// The longest the fleet waits, in all, for the dumps it set aside to hold still: what a
// single check waits for its one dump.
constexpr std::int64_t kFleetWait = 2 * kNanosecondsPerSecond;

// The fleet's clock: the one given, never behind the pauses made on it. A single check's wait
// counts its pauses, so a clock that stands still (one fixed for a test, or one the system
// holds back) cannot keep it waiting; the fleet's looks measure time on the clock, and this one
// moves by at least each pause, so that its 2 s run out all the same.
class PausedClock final : public Clock {
 public:
  explicit PausedClock(Clock& clock) : clock_(clock) {}

  std::int64_t NowNanoseconds() override { return clock_.NowNanoseconds() + ahead_; }
  void Pause(std::int64_t nanoseconds) override {
    const std::int64_t before = clock_.NowNanoseconds();
    clock_.Pause(nanoseconds);
    const std::int64_t moved = clock_.NowNanoseconds() - before;
    if (moved < nanoseconds) {
      ahead_ += nanoseconds - std::max<std::int64_t>(moved, 0);
    }
  }

 private:
  Clock& clock_;
  std::atomic<std::int64_t> ahead_ = 0;
};

// A dump to check, and the first dump given with its machine's name when it is not the first.
struct Dump {
  std::string path;
  std::string duplicate_of;  // empty for the first
  std::size_t occurrence = 1;
  DumpWatch watch;          // what the looks at it saw, once it is set aside
  std::uint64_t index = 0;  // its place among the dumps set aside
};

// One dump's check, rendered on the worker that made it.
struct DumpResult {
  std::string path;
  std::string duplicate_of;
  std::string machine;
  std::size_t occurrence = 1;
  CheckOutcome outcome;
  RenderedMachine rendered;
  std::string diagnostics;  // for standard error
  DumpWatch watch;          // of a dump set aside
  std::uint64_t index = 0;
};

void PutStatus(RecordBuilder& out, const std::optional<platform::FileStatus>& status) {
  out.Number(status ? 1 : 0);
  if (status) {
    out.Signed(status->size).Signed(status->modified).Number(status->regular ? 1 : 0);
  }
}

std::optional<platform::FileStatus> TakeStatus(RecordReader& in) {
  if (in.Number() == 0) {
    return std::nullopt;
  }
  platform::FileStatus status{};
  status.size = in.Signed();
  status.modified = in.Signed();
  status.regular = in.Number() != 0;
  return status;
}

std::string DumpRecord(const Dump& dump) {
  RecordBuilder out;
  out.Number(dump.index).Text(dump.path).Text(dump.duplicate_of).Number(dump.occurrence);
  const DumpWatch& watch = dump.watch;
  PutStatus(out, watch.status);
  out.Signed(watch.seen_at).Signed(watch.ready_at).Number(watch.watched ? 1 : 0);
  out.Maybe(watch.hash).Number(static_cast<std::uint64_t>(watch.changes));
  out.Number(watch.writer ? 1 : 0);
  return std::string(out.record());
}

bool TakeDump(const std::string& record, Dump& dump) {
  RecordReader in(record);
  dump.index = in.Number();
  dump.path = in.Text();
  dump.duplicate_of = in.Text();
  dump.occurrence = static_cast<std::size_t>(in.Number());
  DumpWatch& watch = dump.watch;
  watch.status = TakeStatus(in);
  watch.seen_at = in.Signed();
  watch.ready_at = in.Signed();
  watch.watched = in.Number() != 0;
  watch.hash = in.Maybe<std::uint64_t>();
  watch.changes = static_cast<int>(in.Number());
  watch.writer = in.Number() != 0;
  return in.ok();
}

class FleetRun {
 public:
  FleetRun(const FleetSettings& settings, OutputForm& form, TextOutput& out, TextOutput& err)
      : settings_(settings), form_(form), out_(out), err_(err), clock_(*settings.clock) {}

  int Run(DumpList& dumps) {
    if (const std::optional<UnreadableFolder> folder = dumps.FirstUnreadableArgument()) {
      return form_.WriteUnreadableFolder(folder->path, platform::ErrorText(folder->error), out_,
                                         err_);
    }
    policy_ = LoadPolicy(settings_.policy, {}, policy_log_, settings_.now, settings_.open);
    form_.BeginFleet(policy_);
    if (form_.ShowsUnreadableFiles()) {
      for (const FileOutcome* file : {&policy_.references_file, &policy_.definitions_file}) {
        if (file->reason) {
          WriteDiagnostic(err_, file->shown_path, *file->reason);
        }
      }
      WriteWritablePolicy(err_, policy_.definitions_file, policy_.references_file);
    }
    const unsigned workers = settings_.workers > 0
                                 ? settings_.workers
                                 : std::min(platform::UsableCpuCount(), kMostDefaultWorkers);
    OrderedPool pool(workers, kWindowPerWorker * workers, settings_.start_thread);
    if (const std::error_code error = pool.start_error()) {
      // The check goes on with the workers there are, to the same result, only slower.
      WriteDiagnostic(
          err_,
          "worker thread " + std::to_string(pool.workers() + 1) + " of " + std::to_string(workers),
          platform::ErrorText(error.value()));
    }
    // Every dump is looked at once; those that would have to be waited for are set aside, and
    // the results after the first of them wait in order, to be written once it is decided.
    pool.Run<Dump>(
        [&](Dump& dump) {
          if (!dumps.Next(dump.path)) {
            return false;
          }
          NameOnce(dump);
          return true;
        },
        [&](Dump dump) { return Check(std::move(dump), false); },
        [&](const std::unique_ptr<DumpResult>& checked) {
          const DumpResult& result = *checked;
          if (result.outcome.set_aside) {
            SetAside(result, *pending_, set_aside_++);
            held_.Append(kPlaceholder);
          } else if (set_aside_ > 0) {
            held_.Append(ResultRecord(result));
          } else {
            Write(result);
          }
        });
    if (set_aside_ > 0) {
      LookAgain(pool);
      WriteHeld();
    }
    if (dumps.list_error() != 0) {
      WriteDiagnostic(err_, "list of dumps", platform::ErrorText(dumps.list_error()));
      list_failed_ = true;
    }
    // A subfolder left out is a part of the fleet not checked, as a list that broke off is.
    for (const UnreadableFolder& folder : dumps.unreadable_folders()) {
      WriteDiagnostic(err_, folder.path, platform::ErrorText(folder.error));
      list_failed_ = true;
    }
    totals_.expected_machines = settings_.expected_machines;
    totals_.skipped_files = dumps.skipped_files();
    totals_.skipped_folders = dumps.skipped_folders();
    const int status = form_.FinishFleet(totals_, list_failed_, out_, err_);
    // What waited in a scratch file that failed is not in the result: it is not whole.
    if (const int error = ScratchError(); error != 0) {
      WriteDiagnostic(err_, "scratch file", platform::ErrorText(error));
      return kExitOutputFailed;
    }
    return status;
  }

 private:
  // Stands in the held results for a dump set aside, whose result takes its place.
  static constexpr std::string_view kPlaceholder = "";

  // Marks a dump whose machine was named by a dump given before: its results must not be
  // taken for the first one's, nor replace them.
  void NameOnce(Dump& dump) {
    Sighting sighting = names_.Note(MachineName(dump.path), dump.path);
    dump.occurrence = sighting.occurrence;
    dump.duplicate_of = std::move(sighting.first);
  }

  // Keeps a dump set aside in `pending`, the `index`th of them, for the next look at it.
  void SetAside(const DumpResult& result, RecordSpool& pending, std::uint64_t index) {
    const Dump dump{result.path, result.duplicate_of, result.occurrence, result.watch, index};
    ready_at_ =
        pending_looks_ == 0 ? dump.watch.ready_at : std::max(ready_at_, dump.watch.ready_at);
    ++pending_looks_;
    pending.Append(DumpRecord(dump));
  }

  // The fleet's wait: one pause until every dump set aside can be told about, then a look at
  // them all together; again for those still set aside, while the wait's time lasts, and a
  // last look at them once it is up.
  void LookAgain(OrderedPool& pool) {
    Clock& clock = clock_;
    const std::int64_t deadline = clock.NowNanoseconds() + kFleetWait;
    while (pending_looks_ > 0) {
      const std::int64_t now = clock.NowNanoseconds();
      const std::int64_t until = std::min(deadline, ready_at_);
      if (until > now) {
        clock.Pause(until - now);
      }
      const bool last = clock.NowNanoseconds() >= deadline;
      const std::unique_ptr<RecordSpool> looked = std::move(pending_);
      pending_ = std::make_unique<RecordSpool>();
      RecordSpool& decided = *rounds_.emplace_back(std::make_unique<RecordSpool>());
      looked->Rewind();
      pending_looks_ = 0;
      std::string record;
      pool.Run<Dump>([&](Dump& dump) { return looked->Next(record) && TakeDump(record, dump); },
                     [&](Dump dump) { return Check(std::move(dump), last); },
                     [&](const std::unique_ptr<DumpResult>& checked) {
                       const DumpResult& result = *checked;
                       if (result.outcome.set_aside) {
                         SetAside(result, *pending_, result.index);
                       } else {
                         RecordBuilder entry;
                         entry.Number(result.index).Text(ResultRecord(result));
                         decided.Append(entry.record());
                       }
                     });
      scratch_error_ = scratch_error_ != 0 ? scratch_error_ : looked->error();
    }
  }

  // Writes the results held since the first dump set aside, each of those in its place.
  void WriteHeld() {
    // Each look's decided results, in the order of the dumps set aside: the next of each.
    struct Next {
      RecordSpool* spool;
      std::optional<std::uint64_t> index;
      std::string record;
    };
    std::vector<Next> heads;
    for (const std::unique_ptr<RecordSpool>& spool : rounds_) {
      heads.push_back({spool.get(), std::nullopt, {}});
    }
    const auto advance = [](Next& head) {
      std::string entry;
      head.index.reset();
      if (head.spool->Next(entry)) {
        RecordReader in(entry);
        head.index = in.Number();
        head.record = in.Text();
      }
    };
    for (Next& head : heads) {
      head.spool->Rewind();
      advance(head);
    }
    held_.Rewind();
    std::uint64_t index = 0;
    std::string record;
    while (held_.Next(record)) {
      if (record != kPlaceholder) {
        WriteRecord(record);
        continue;
      }
      const auto head = std::find_if(heads.begin(), heads.end(),
                                     [&](const Next& next) { return next.index == index; });
      if (head == heads.end()) {
        // Its result went missing with a scratch file that failed.
        scratch_error_ = scratch_error_ != 0 ? scratch_error_ : EIO;
      } else {
        WriteRecord(head->record);
        advance(*head);
      }
      ++index;
    }
  }

  int ScratchError() const {
    for (const int error : {scratch_error_, held_.error(), pending_->error(), names_.error()}) {
      if (error != 0) {
        return error;
      }
    }
    for (const std::unique_ptr<RecordSpool>& spool : rounds_) {
      if (spool->error() != 0) {
        return spool->error();
      }
    }
    return 0;
  }

  // One dump's check, rendered in the form asked for; or the dump set aside, unread, when it
  // would be waited for and this is not the `last` look at it. Held by a pointer, it passes
  // from the worker to the writer without being moved field by field.
  std::unique_ptr<DumpResult> Check(Dump dump, bool last) const {
    std::string path = std::move(dump.path);
    auto checked = std::make_unique<DumpResult>();
    DumpResult& result = *checked;
    result.duplicate_of = std::move(dump.duplicate_of);
    result.occurrence = dump.occurrence;
    result.machine = MachineName(path);
    result.index = dump.index;
    MemoryOutput text;
    MessageLog messages(kKeptMessages, form_.EchoesMessages() ? &text : nullptr);
    // Each dump's report holds the policy's messages, as a single check's does.
    for (const std::string& line : policy_log_.lines()) {
      messages.WriteLine(line);
    }
    ComplianceCheck check(policy_, path, settings_.zone, messages, settings_.open,
                          std::make_unique<BorrowedClock>(clock_));
    CheckSettings check_settings{settings_.now, settings_.max_age};
    check_settings.look = &dump.watch;
    check_settings.last_look = last;
    result.outcome = check.RunCheck(check_settings);
    result.path = std::move(path);
    if (result.outcome.set_aside) {
      result.watch = dump.watch;
      return checked;
    }
    const FileOutcome& status = result.outcome.file(InputKind::kStatus);
    if (status.reason && form_.ShowsUnreadableFiles()) {
      MemoryOutput diagnostics;
      WriteDiagnostic(diagnostics, status.shown_path, *status.reason);
      result.diagnostics = diagnostics.Take();
    }
    const std::string echoed = text.Take();
    result.rendered = form_.RenderMachine(
        {result.machine, result.outcome, echoed, result.duplicate_of, result.occurrence},
        settings_.report_newer);
    // The rows have served their turn; only the counts and the files are needed from here.
    result.outcome.rows.clear();
    result.outcome.rows.shrink_to_fit();
    return checked;
  }

  // A result as it waits to be written: what is the dump's own of its outcome (the policy's
  // files and problems, the references and the settings are the fleet's), its rendering and
  // its diagnostics.
  static std::string ResultRecord(const DumpResult& result) {
    RecordBuilder out;
    out.Text(result.path).Text(result.duplicate_of).Text(result.machine);
    out.Number(result.occurrence).Text(result.diagnostics).Text(result.rendered.text);
    out.Number(result.rendered.samples.families.size());
    for (const std::string& family : result.rendered.samples.families) {
      out.Text(family);
    }
    const CheckOutcome& outcome = result.outcome;
    const FileOutcome& file = outcome.file(InputKind::kStatus);
    out.Text(file.path).Text(file.shown_path).Text(file.message_name);
    out.Number(file.needed ? 1 : 0).Number(static_cast<std::uint64_t>(file.state));
    out.Maybe(file.reason).Maybe(file.modified).Maybe(file.too_large);
    out.Number(outcome.messages.size());
    for (const std::string& message : outcome.messages) {
      out.Text(message);
    }
    out.Number(outcome.messages_omitted);
    out.Number(outcome.unchecked_names.size());
    for (const std::string& name : outcome.unchecked_names) {
      out.Text(name);
    }
    out.Number(outcome.older_rows).Number(outcome.newer_rows);
    for (const int count :
         {outcome.older, outcome.newer, outcome.compliant, outcome.ignored, outcome.exit_status}) {
      out.Signed(count);
    }
    out.Number(outcome.conclusive ? 1 : 0);
    return std::string(out.record());
  }

  // Writes a result kept by ResultRecord, made whole again from the fleet's parts.
  void WriteRecord(const std::string& record) {
    RecordReader in(record);
    DumpResult result;
    result.path = in.Text();
    result.duplicate_of = in.Text();
    result.machine = in.Text();
    result.occurrence = static_cast<std::size_t>(in.Number());
    result.diagnostics = in.Text();
    result.rendered.text = in.Text();
    for (std::uint64_t n = in.Number(); n > 0 && in.ok(); --n) {
      result.rendered.samples.families.push_back(in.Text());
    }
    CheckOutcome& outcome = result.outcome;
    outcome.checked_at = settings_.now;
    outcome.max_age = settings_.max_age;
    outcome.files = {policy_.references_file, policy_.definitions_file, FileOutcome{}};
    outcome.references = policy_.references;
    outcome.policy_problems = policy_.problems;
    outcome.policy_problems_omitted = policy_.problems_omitted;
    FileOutcome& file = outcome.files[static_cast<std::size_t>(InputKind::kStatus)];
    file.path = in.Text();
    file.shown_path = in.Text();
    file.message_name = in.Text();
    file.needed = in.Number() != 0;
    file.state = static_cast<FileState>(in.Number());
    file.reason = in.Maybe<std::string>();
    file.modified = in.Maybe<std::int64_t>();
    file.too_large = in.Maybe<std::string>();
    for (std::uint64_t n = in.Number(); n > 0 && in.ok(); --n) {
      outcome.messages.push_back(in.Text());
    }
    outcome.messages_omitted = static_cast<std::size_t>(in.Number());
    for (std::uint64_t n = in.Number(); n > 0 && in.ok(); --n) {
      outcome.unchecked_names.push_back(in.Text());
    }
    outcome.older_rows = in.Number();
    outcome.newer_rows = in.Number();
    for (int* count : {&outcome.older, &outcome.newer, &outcome.compliant, &outcome.ignored,
                       &outcome.exit_status}) {
      *count = static_cast<int>(in.Signed());
    }
    outcome.conclusive = in.Number() != 0;
    if (!in.ok()) {
      scratch_error_ = scratch_error_ != 0 ? scratch_error_ : EIO;
      return;
    }
    Write(result);
  }

  void Write(const DumpResult& result) {
    totals_.Add(result.outcome);
    if (!result.duplicate_of.empty()) {
      ++totals_.duplicates;
      if (form_.ShowsUnreadableFiles()) {
        WriteDiagnostic(err_, result.path, "same machine as " + result.duplicate_of);
      }
      form_.NoteDuplicate(result.machine, result.path, result.duplicate_of);
    }
    err_.Write(result.diagnostics);
    form_.WriteMachine(result.machine, result.outcome, result.rendered, out_);
  }

  const FleetSettings& settings_;
  OutputForm& form_;
  TextOutput& out_;
  TextOutput& err_;
  mutable PausedClock clock_;
  // Every message of the policy's files, which each dump's log is given again, so that each
  // keeps and counts them as a single check does.
  MessageLog policy_log_;
  Policy policy_;
  FleetTotals totals_;
  bool list_failed_ = false;
  MachineNames names_;
  // From the first dump set aside on, every result in order, a placeholder for each dump set
  // aside.
  RecordSpool held_;
  // The dumps set aside, to be looked at again.
  std::unique_ptr<RecordSpool> pending_ = std::make_unique<RecordSpool>();
  std::uint64_t set_aside_ = 0;
  std::size_t pending_looks_ = 0;  // dumps in pending_
  std::int64_t ready_at_ = 0;      // when every one of them can be told about
  // What each look after the wait decided, by the dump's place among those set aside.
  std::vector<std::unique_ptr<RecordSpool>> rounds_;
  int scratch_error_ = 0;
};

}  // namespace

int RunFleet(DumpList& dumps, const FleetSettings& settings, OutputForm& form, TextOutput& out,
             TextOutput& err) {
  return FleetRun(settings, form, out, err).Run(dumps);
}

}  // namespace halvecote
