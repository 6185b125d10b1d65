#include "fleet/fleet_check.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "base/ordered_pool.hpp"
#include "input/message_log.hpp"
#include "platform/system.hpp"
#include "report/diagnostic.hpp"
#include "report/fleet_report.hpp"
#include "report/json_report.hpp"
#include "report/nagios_report.hpp"
#include "report/prometheus_report.hpp"
#include "report/text_report.hpp"

namespace halvecote {

namespace {

// How many results may wait for the one before them to be written, for each worker: enough
// to keep the workers busy past a slow dump, few enough that memory stays flat.
constexpr std::size_t kWindowPerWorker = 16;

// One dump's check, rendered on the worker that made it.
struct DumpResult {
  std::string path;
  std::string machine;
  CheckOutcome outcome;
  std::string text;           // text or JSON form
  PrometheusSamples samples;  // metrics form
  std::string diagnostics;    // for standard error
};

// The metrics of a fleet, family by family. A family's samples must stand together, after its
// HELP and TYPE lines, so nothing can be written before the last machine is in; they wait in
// scratch files rather than memory, which then stays flat however large the fleet. A family
// whose file cannot be made waits in memory.
class FamilyScratch {
 public:
  FamilyScratch() : families_(PrometheusFamilyCount()) {
    for (Family& family : families_) {
      family.file = platform::CreateScratchFile();
      if (family.file >= 0) {
        family.output.emplace(family.file);
      }
    }
  }
  FamilyScratch(const FamilyScratch&) = delete;
  FamilyScratch& operator=(const FamilyScratch&) = delete;
  ~FamilyScratch() {
    for (Family& family : families_) {
      family.output.reset();
      if (family.file >= 0) {
        platform::CloseFile(family.file);
      }
    }
  }

  void Append(const PrometheusSamples& samples) {
    for (std::size_t i = 0; i < samples.families.size() && i < families_.size(); ++i) {
      Family& family = families_[i];
      const std::string& text = samples.families[i];
      if (text.empty()) {
        continue;
      }
      family.any = true;
      if (family.output) {
        family.output->Write(text);
      } else {
        family.memory.append(text);
      }
    }
  }

  // Writes every family that has samples; 0, or the errno value of a scratch file that could
  // not be written or read back, and then the metrics are not whole.
  int Write(TextOutput& out) {
    constexpr std::size_t kBlock = std::size_t{64} * 1024;
    std::string block(kBlock, '\0');
    for (std::size_t i = 0; i < families_.size(); ++i) {
      Family& family = families_[i];
      if (!family.any) {
        continue;
      }
      WritePrometheusFamilyHeader(i, out);
      if (!family.output) {
        out.Write(family.memory);
        continue;
      }
      if (!family.output->Flush()) {
        return family.output->error();
      }
      if (const int error = platform::Rewind(family.file); error != 0) {
        return error;
      }
      while (true) {
        const std::int64_t got = platform::ReadSome(family.file, block.data(), block.size());
        if (got < 0) {
          return errno != 0 ? errno : EIO;
        }
        if (got == 0) {
          break;
        }
        out.Write(std::string_view(block.data(), static_cast<std::size_t>(got)));
      }
    }
    return 0;
  }

 private:
  struct Family {
    int file = -1;
    std::optional<FileOutput> output;
    std::string memory;
    bool any = false;
  };
  std::vector<Family> families_;
};

class FleetRun {
 public:
  FleetRun(const FleetSettings& settings, TextOutput& out, TextOutput& err)
      : settings_(settings), out_(out), err_(err) {
    if (settings_.format == OutputFormat::kPrometheus) {
      metrics_.emplace();
      metrics_->Append(BuildInfoSamples());
    }
  }

  int Run(DumpList& dumps) {
    policy_ = LoadPolicy(settings_.policy, {}, policy_log_, settings_.zone, settings_.now,
                         settings_.open);
    if (metrics_) {
      metrics_->Append(PolicySamples(policy_));
    }
    if (settings_.format != OutputFormat::kNagios) {
      for (const FileOutcome* file : {&policy_.references_file, &policy_.definitions_file}) {
        if (file->reason) {
          WriteDiagnostic(err_, file->shown_path, *file->reason);
        }
      }
    }
    host_ = platform::HostName();
    const unsigned workers = settings_.workers > 0
                                 ? settings_.workers
                                 : std::max(1U, std::thread::hardware_concurrency());
    OrderedPool pool(workers, kWindowPerWorker * workers, settings_.start_thread);
    if (const std::error_code error = pool.start_error()) {
      // The check goes on with the workers there are, to the same result, only slower.
      WriteDiagnostic(
          err_,
          "worker thread " + std::to_string(pool.workers() + 1) + " of " + std::to_string(workers),
          platform::ErrorText(error.value()));
    }
    std::vector<std::string> set_aside;
    pool.Run<std::string>([&](std::string& path) { return dumps.Next(path); },
                          [&](std::string path) { return Check(std::move(path), true); },
                          [&](DumpResult result) {
                            if (result.outcome.set_aside) {
                              set_aside.push_back(std::move(result.path));
                            } else {
                              Write(result);
                            }
                          });
    if (dumps.list_error() != 0) {
      WriteDiagnostic(err_, "list of dumps", platform::ErrorText(dumps.list_error()));
      list_failed_ = true;
    }
    std::size_t next = 0;
    pool.Run<std::string>(
        [&](std::string& path) {
          if (next == set_aside.size()) {
            return false;
          }
          path = std::move(set_aside[next++]);
          return true;
        },
        [&](std::string path) { return Check(std::move(path), false); },
        [&](const DumpResult& result) { Write(result); });
    return Finish();
  }

 private:
  // One dump's check, rendered in the form asked for.
  DumpResult Check(std::string path, bool set_aside_fresh) const {
    DumpResult result;
    result.machine = MachineName(path);
    MemoryOutput text;
    MessageLog messages(kKeptMessages, settings_.format == OutputFormat::kText ? &text : nullptr);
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
    if (status.reason && settings_.format != OutputFormat::kNagios) {
      MemoryOutput diagnostics;
      WriteDiagnostic(diagnostics, status.shown_path, *status.reason);
      result.diagnostics = diagnostics.Take();
    }
    switch (settings_.format) {
      case OutputFormat::kText:
        if (ShownInFleetText(result.outcome, settings_.report_newer)) {
          MemoryOutput shown;
          WriteFleetHeading(result.machine, status.shown_path, shown);
          shown.Write(text.Take());
          WriteTextReport(result.outcome, settings_.report_newer, shown);
          result.text = shown.Take();
        }
        break;
      case OutputFormat::kJson:
        WriteJsonReport(result.outcome, host_, result.machine, text);
        result.text = text.Take();
        break;
      case OutputFormat::kNagios:
        break;
      case OutputFormat::kPrometheus:
        result.samples =
            SamplesOf(result.outcome, PrometheusLabel("machine", result.machine), true);
        break;
    }
    // The rows have served their turn; only the counts and the files are needed from here.
    result.outcome.rows.clear();
    result.outcome.rows.shrink_to_fit();
    return result;
  }

  void Write(const DumpResult& result) {
    totals_.Add(result.outcome);
    err_.Write(result.diagnostics);
    switch (settings_.format) {
      case OutputFormat::kText:
      case OutputFormat::kJson:
        out_.Write(result.text);
        break;
      case OutputFormat::kNagios:
        plugin_.Add(result.machine, result.outcome);
        break;
      case OutputFormat::kPrometheus:
        metrics_->Append(result.samples);
        break;
    }
  }

  int Finish() {
    int status = totals_.exit_status();
    switch (settings_.format) {
      case OutputFormat::kText:
        WriteFleetSummary(totals_, out_);
        break;
      case OutputFormat::kJson:
        break;
      case OutputFormat::kNagios:
        status = plugin_.Write(totals_, out_);
        break;
      case OutputFormat::kPrometheus:
        if (const int error = metrics_->Write(out_); error != 0) {
          WriteDiagnostic(err_, "scratch file", platform::ErrorText(error));
          return kExitOutputFailed;
        }
        break;
    }
    // A list that broke off checked only some of the fleet: that is no all-clear.
    if (list_failed_ && status == 0) {
      status = settings_.format == OutputFormat::kNagios ? kNagiosUnknown : kExitInputUnreadable;
    }
    return status;
  }

  const FleetSettings& settings_;
  TextOutput& out_;
  TextOutput& err_;
  // Every message of the policy's files, which each dump's log is given again, so that each
  // keeps and counts them as a single check does.
  MessageLog policy_log_;
  Policy policy_;
  std::optional<std::string> host_;
  FleetTotals totals_;
  NagiosFleetReport plugin_;
  std::optional<FamilyScratch> metrics_;  // the metrics form's
  bool list_failed_ = false;
};

}  // namespace

int RunFleet(DumpList& dumps, const FleetSettings& settings, TextOutput& out, TextOutput& err) {
  return FleetRun(settings, out, err).Run(dumps);
}

}  // namespace halvecote
