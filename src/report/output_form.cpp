#include "report/output_form.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/exit_status.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "report/diagnostic.hpp"
#include "report/intune_report.hpp"
#include "report/json_report.hpp"
#include "report/nagios_report.hpp"
#include "report/policy_problems_report.hpp"
#include "report/text_report.hpp"

namespace halvecote {

namespace {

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

// A list of dumps that broke off checked only some of the fleet: that is no all-clear.
int UnlessListFailed(int status, bool list_failed, int incomplete) {
  return list_failed && status == 0 ? incomplete : status;
}

// What the forms that write to standard error share: usage errors and the unreadable list
// there, the policy's problems in text.
class StandardErrorForm : public OutputForm {
 public:
  bool EchoesMessages() const override { return false; }
  bool ShowsUnreadableFiles() const override { return true; }
  bool HasPolicyProblemsForm() const override { return false; }

  int WriteUsageError(std::string_view error, TextOutput& /*out*/, TextOutput& err) const override {
    err.Write(kProgramName);
    err.WriteLine(": ", ShownName(error));
    return kExitUsage;
  }

  int WriteUnreadableList(std::string_view path, std::string_view reason, TextOutput& /*out*/,
                          TextOutput& err) const override {
    WriteDiagnostic(err, path, reason);
    return kExitInputUnreadable;
  }

  int WriteUnreadableFolder(std::string_view path, std::string_view reason, TextOutput& out,
                            TextOutput& err) const override {
    return WriteUnreadableList(path, reason, out, err);
  }

  void WritePolicyProblems(const Policy& policy, TextOutput& out) const override {
    WritePolicyProblemsReport(policy, out);
  }

  void BeginFleet(const Policy& /*policy*/) override {}

  void WriteMachine(std::string_view /*machine*/, const CheckOutcome& /*outcome*/,
                    const RenderedMachine& rendered, TextOutput& out) override {
    out.Write(rendered.text);
  }

  int FinishFleet(const FleetTotals& totals, bool list_failed, TextOutput& /*out*/,
                  TextOutput& err) override {
    if (totals.fewer_than_expected()) {
      WriteDiagnostic(err, "fleet", ExpectedMachinesText(totals));
    }
    return UnlessListFailed(totals.exit_status(), list_failed, kExitInputUnreadable);
  }
};

// The table for people: the messages as they come, then the report; in a fleet, the machines
// with something to say under their heading, then the totals.
class TextForm final : public StandardErrorForm {
 public:
  explicit TextForm(std::size_t top) : summary_(top) {}

  bool EchoesMessages() const override { return true; }
  bool HasPolicyProblemsForm() const override { return true; }

  int WriteCheck(const CheckOutcome& outcome, bool report_newer, TextOutput& out) override {
    WriteTextReport(outcome, report_newer, out);
    return outcome.exit_status;
  }

  RenderedMachine RenderMachine(const FleetMachine& machine, bool report_newer) const override {
    RenderedMachine rendered;
    if (ShownInFleetText(machine.outcome, report_newer)) {
      MemoryOutput shown;
      WriteFleetHeading(machine.machine, machine.outcome.file(InputKind::kStatus).shown_path,
                        shown);
      shown.Write(machine.messages);
      WriteTextReport(machine.outcome, report_newer, shown);
      rendered.text = shown.Take();
    }
    return rendered;
  }

  // The policy's problems spoil every machine's result alike, so they are said once, after
  // the summary, and not in each machine's report.
  void BeginFleet(const Policy& policy) override {
    policy_ = &policy;
    summary_.SetAttributes(policy.table);
  }

  void WriteMachine(std::string_view machine, const CheckOutcome& outcome,
                    const RenderedMachine& rendered, TextOutput& out) override {
    summary_.Add(machine, outcome);
    out.Write(rendered.text);
  }

  int FinishFleet(const FleetTotals& totals, bool list_failed, TextOutput& out,
                  TextOutput& err) override {
    WriteFleetSummary(totals, out);
    WriteFleetFailures(summary_, out);
    if (policy_ != nullptr) {
      WriteCheckedPolicyProblems(*policy_, out);
    }
    return StandardErrorForm::FinishFleet(totals, list_failed, out, err);
  }

 private:
  const Policy* policy_ = nullptr;  // the fleet's, which outlives the run
  FleetSummary summary_;
};

// One JSON document for a check; a line of one for each machine of a fleet.
class JsonForm final : public StandardErrorForm {
 public:
  bool ShowsPolicyDigest() const override { return true; }
  bool HasPolicyProblemsForm() const override { return true; }

  void WritePolicyProblems(const Policy& policy, TextOutput& out) const override {
    WriteJsonPolicyProblems(policy, out);
  }

  int WriteCheck(const CheckOutcome& outcome, bool /*report_newer*/, TextOutput& out) override {
    const std::optional<std::string> host = platform::HostName();
    WriteJsonReport(outcome, host, host, out);
    return outcome.exit_status;
  }

  void BeginFleet(const Policy& /*policy*/) override { host_ = platform::HostName(); }

  RenderedMachine RenderMachine(const FleetMachine& machine, bool /*report_newer*/) const override {
    MemoryOutput text;
    WriteJsonReport(machine.outcome, host_, std::string(machine.machine), text,
                    machine.duplicate_of.empty()
                        ? std::nullopt
                        : std::optional<std::string>(machine.duplicate_of));
    return {text.Take(), {}};
  }

 private:
  std::optional<std::string> host_;  // the fleet's, which every machine's document names
};

// The metrics; a fleet's in one exposition, whose families wait in scratch files.
class PrometheusForm final : public StandardErrorForm {
 public:
  explicit PrometheusForm(RunContext run)
      : run_at_(run.started),
        run_labels_(run.output ? PrometheusLabel("output", *run.output) : std::string()) {}

  int WriteCheck(const CheckOutcome& outcome, bool /*report_newer*/, TextOutput& out) override {
    WritePrometheusReport(outcome, out);
    return outcome.exit_status;
  }

  void BeginFleet(const Policy& policy) override {
    scratch_.emplace();
    scratch_->Append(BuildInfoSamples(run_labels_));
    scratch_->Append(PolicySamples(policy, run_labels_));
  }

  RenderedMachine RenderMachine(const FleetMachine& machine, bool /*report_newer*/) const override {
    // A later dump of the same machine gets series of its own, as a repeated row does, so
    // that no two series are the same and the first dump's do not change.
    std::string labels = PrometheusLabel("machine", machine.machine);
    if (machine.occurrence > 1) {
      labels.append(",").append(
          PrometheusLabel("machine_occurrence", std::to_string(machine.occurrence)));
    }
    return {{}, SamplesOf(machine.outcome, labels, SampleScope::kFleetMachine)};
  }

  void WriteMachine(std::string_view /*machine*/, const CheckOutcome& /*outcome*/,
                    const RenderedMachine& rendered, TextOutput& /*out*/) override {
    scratch_->Append(rendered.samples);
  }

  int FinishFleet(const FleetTotals& totals, bool list_failed, TextOutput& out,
                  TextOutput& err) override {
    scratch_->Append(FleetSamples(totals, run_at_, run_labels_));
    if (const int error = scratch_->Write(out); error != 0) {
      WriteDiagnostic(err, "scratch file", platform::ErrorText(error));
      return kExitOutputFailed;
    }
    return StandardErrorForm::FinishFleet(totals, list_failed, out, err);
  }

 private:
  std::int64_t run_at_;
  // The fleet's own series are told apart by the file they are written to: a collector that
  // serves the files of several runs would otherwise find the same series in each.
  std::string run_labels_;
  std::optional<FamilyScratch> scratch_;  // made for a fleet alone
};

// The settings of a custom compliance script. Intune takes a script that exits with anything
// but 0 for a broken one and keeps nothing of its output, and PowerShell makes a program's
// standard error errors of the script: the check's result, and why it could not be made, are
// settings, and the status is 0. A usage error is the administrator's, who sees it while
// writing the script. A fleet has no form here, which the command line refuses.
class IntuneForm final : public StandardErrorForm {
 public:
  bool ShowsUnreadableFiles() const override { return false; }

  int WriteCheck(const CheckOutcome& outcome, bool report_newer, TextOutput& out) override {
    WriteIntuneDiscovery(outcome, report_newer, out);
    return 0;
  }

  RenderedMachine RenderMachine(const FleetMachine& /*machine*/,
                                bool /*report_newer*/) const override {
    return {};
  }
};

// The monitoring plugin: everything on standard output, the state as the exit status; a
// fleet is one check.
class NagiosForm final : public OutputForm {
 public:
  explicit NagiosForm(std::size_t top) : plugin_(top) {}

  bool EchoesMessages() const override { return false; }
  bool ShowsUnreadableFiles() const override { return false; }
  bool HasPolicyProblemsForm() const override { return false; }

  // A monitoring agent shows the plugin's first line and acts on its state; some add
  // standard error to that line, so the reason is given once, there.
  int WriteUsageError(std::string_view error, TextOutput& out, TextOutput& /*err*/) const override {
    return WriteNagiosUnknown(error, out);
  }

  int WriteUnreadableList(std::string_view path, std::string_view reason, TextOutput& out,
                          TextOutput& err) const override {
    WriteDiagnostic(err, path, reason);
    return WriteNagiosUnknown("cannot read the list of dumps " + std::string(path), out);
  }

  int WriteUnreadableFolder(std::string_view path, std::string_view reason, TextOutput& out,
                            TextOutput& err) const override {
    WriteDiagnostic(err, path, reason);
    std::string line = "cannot read ";
    line.append(path).append(": ").append(reason);
    return WriteNagiosUnknown(line, out);
  }

  void WritePolicyProblems(const Policy& policy, TextOutput& out) const override {
    WritePolicyProblemsReport(policy, out);
  }

  int WriteCheck(const CheckOutcome& outcome, bool /*report_newer*/, TextOutput& out) override {
    return WriteNagiosReport(outcome, out);
  }

  void BeginFleet(const Policy& policy) override {
    plugin_.SetPolicy(policy.problems, policy.problems_omitted);
    plugin_.SetAttributes(policy.table);
  }

  RenderedMachine RenderMachine(const FleetMachine& /*machine*/,
                                bool /*report_newer*/) const override {
    return {};
  }

  void NoteDuplicate(std::string_view machine, std::string_view path,
                     std::string_view first) override {
    plugin_.AddDuplicate(machine, path, first);
  }

  void WriteMachine(std::string_view machine, const CheckOutcome& outcome,
                    const RenderedMachine& /*rendered*/, TextOutput& /*out*/) override {
    plugin_.Add(machine, outcome);
  }

  int FinishFleet(const FleetTotals& totals, bool list_failed, TextOutput& out,
                  TextOutput& /*err*/) override {
    return plugin_.Write(totals, list_failed, out);
  }

 private:
  NagiosFleetReport plugin_;
};

}  // namespace

std::unique_ptr<OutputForm> MakeOutputForm(OutputFormat format, RunContext run) {
  switch (format) {
    case OutputFormat::kText:
      return std::make_unique<TextForm>(run.top);
    case OutputFormat::kJson:
      return std::make_unique<JsonForm>();
    case OutputFormat::kNagios:
      return std::make_unique<NagiosForm>(run.top);
    case OutputFormat::kPrometheus:
      return std::make_unique<PrometheusForm>(std::move(run));
    case OutputFormat::kIntune:
      return std::make_unique<IntuneForm>();
  }
  return std::make_unique<TextForm>(run.top);
}

}  // namespace halvecote
