#include "fleet/fleet_check.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "base/ordered_pool.hpp"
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

// A dump to check, and the first dump given with its machine's name when it is not the first.
struct Dump {
  std::string path;
  std::string duplicate_of;  // empty for the first
  std::size_t occurrence = 1;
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
};

class FleetRun {
 public:
  FleetRun(const FleetSettings& settings, OutputForm& form, TextOutput& out, TextOutput& err)
      : settings_(settings), form_(form), out_(out), err_(err) {}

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
    std::vector<Dump> set_aside;
    pool.Run<Dump>(
        [&](Dump& dump) {
          if (!dumps.Next(dump.path)) {
            return false;
          }
          NameOnce(dump);
          return true;
        },
        [&](Dump dump) { return Check(std::move(dump), true); },
        [&](DumpResult result) {
          if (result.outcome.set_aside) {
            set_aside.push_back(
                {std::move(result.path), std::move(result.duplicate_of), result.occurrence});
          } else {
            Write(result);
          }
        });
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
    std::size_t next = 0;
    pool.Run<Dump>(
        [&](Dump& dump) {
          if (next == set_aside.size()) {
            return false;
          }
          dump = std::move(set_aside[next++]);
          return true;
        },
        [&](Dump dump) { return Check(std::move(dump), false); },
        [&](const DumpResult& result) { Write(result); });
    return form_.FinishFleet(totals_, list_failed_, out_, err_);
  }

 private:
  // Marks a dump whose machine was named by a dump given before: its results must not be
  // taken for the first one's, nor replace them. The first path of each name is kept, which
  // is what a duplicate is reported against.
  void NameOnce(Dump& dump) {
    auto [seen, first] = first_dumps_.try_emplace(MachineName(dump.path), dump.path, 0);
    dump.occurrence = ++seen->second.second;
    dump.duplicate_of = first ? std::string() : seen->second.first;
  }

  // One dump's check, rendered in the form asked for.
  DumpResult Check(Dump dump, bool set_aside_fresh) const {
    std::string path = std::move(dump.path);
    DumpResult result;
    result.duplicate_of = std::move(dump.duplicate_of);
    result.occurrence = dump.occurrence;
    result.machine = MachineName(path);
    MemoryOutput text;
    MessageLog messages(kKeptMessages, form_.EchoesMessages() ? &text : nullptr);
    // Each dump's report holds the policy's messages, as a single check's does.
    for (const std::string& line : policy_log_.lines()) {
      messages.WriteLine(line);
    }
    ComplianceCheck check(policy_, path, settings_.zone, messages, settings_.open,
                          settings_.make_clock());
    result.outcome = check.RunCheck({settings_.now, settings_.max_age, set_aside_fresh});
    result.path = std::move(path);
    if (result.outcome.set_aside) {
      return result;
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
    return result;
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
  // Every message of the policy's files, which each dump's log is given again, so that each
  // keeps and counts them as a single check does.
  MessageLog policy_log_;
  Policy policy_;
  FleetTotals totals_;
  bool list_failed_ = false;
  // Each machine's name: the first dump given with it, and how many dumps gave it.
  std::unordered_map<std::string, std::pair<std::string, std::size_t>> first_dumps_;
};

}  // namespace

int RunFleet(DumpList& dumps, const FleetSettings& settings, OutputForm& form, TextOutput& out,
             TextOutput& err) {
  return FleetRun(settings, form, out, err).Run(dumps);
}

}  // namespace halvecote
