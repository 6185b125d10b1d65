// The output form of a run as one object: everything a single check, a check of many dumps or
// the listing of the policy's problems asks of the form it writes in, answered by the form
// itself. The run decides what to check; the form decides what is shown, where and how, and
// what the exit status becomes. MakeOutputForm is the one place that picks the form.
//
// A run uses one object from start to end. The fleet's calls come in this order: BeginFleet
// once, RenderMachine for each machine (on the workers, at the same time), WriteMachine for
// each in the order given (on one thread), FinishFleet once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"
#include "report/fleet_report.hpp"
#include "report/output_format.hpp"
#include "report/prometheus_report.hpp"

namespace halvecote {

// One machine of a fleet, as RenderMachine is given it.
struct FleetMachine {
  std::string_view machine;     // the dump's MachineName
  const CheckOutcome& outcome;  // of the check of its dump, rows included
  std::string_view messages;    // the readers' messages echoed, when the form echoes them
  // The path of the first dump given with the same machine name; empty for that first one.
  std::string_view duplicate_of = {};
  std::size_t occurrence = 1;  // how many dumps gave the name, this one included
};

// One machine of a fleet as its form rendered it on the worker that checked it, for the
// writer to hand on in order.
struct RenderedMachine {
  std::string text;           // written to the report as it stands
  PrometheusSamples samples;  // the metrics form's
};

class OutputForm {
 public:
  OutputForm() = default;
  OutputForm(const OutputForm&) = delete;
  OutputForm& operator=(const OutputForm&) = delete;
  virtual ~OutputForm() = default;

  // Whether the readers' messages go to the report's stream as they come, before the report
  // (text); the other forms keep standard output for themselves and place the messages in
  // their report, or leave them out.
  virtual bool EchoesMessages() const = 0;
  // Whether a check names on standard error the files it could not read, and the policy's
  // files that others may change (WriteWritablePolicy); the plugin's output names them
  // already, and agents that add standard error to it would show them twice.
  virtual bool ShowsUnreadableFiles() const = 0;
  // Whether --check-definitions can be written in this form (text and JSON).
  virtual bool HasPolicyProblemsForm() const = 0;
  // Whether a check's report says which policy judged it, by the SHA-256 of its files (JSON):
  // the other forms spare the check hashing them.
  virtual bool ShowsPolicyDigest() const { return false; }

  // A command line that could not be run: `error` is the usage error, one line without the
  // program's name, which may quote an argument. Returns the exit status: 64, with the error
  // on standard error through ShownName, or the plugin's UNKNOWN state, which agents act on,
  // with the reason on standard output.
  virtual int WriteUsageError(std::string_view error, TextOutput& out, TextOutput& err) const = 0;
  // A --files-from list that could not be opened: the diagnostic, and in the plugin form its
  // UNKNOWN line. Returns the exit status: 66, or the plugin's state.
  virtual int WriteUnreadableList(std::string_view path, std::string_view reason, TextOutput& out,
                                  TextOutput& err) const = 0;
  // A fleet's argument that is no dump and no folder that can be read: the diagnostic, and
  // in the plugin form its UNKNOWN line. Returns the exit status: 66, or the plugin's state.
  virtual int WriteUnreadableFolder(std::string_view path, std::string_view reason, TextOutput& out,
                                    TextOutput& err) const = 0;
  // The policy's problems (--check-definitions), of a policy read to the end; a form without
  // a form of them of its own (HasPolicyProblemsForm) writes the text one.
  virtual void WritePolicyProblems(const Policy& policy, TextOutput& out) const = 0;
  // The report of a single check. Returns the exit status: the outcome's, or the plugin's
  // state.
  virtual int WriteCheck(const CheckOutcome& outcome, bool report_newer, TextOutput& out) = 0;

  // Before the first machine of a fleet: what the result holds once for the whole fleet.
  // `policy` must outlive FinishFleet, which names its problems.
  virtual void BeginFleet(const Policy& policy) = 0;
  // One machine of a fleet, on the worker that checked it; changes nothing of the form, so
  // workers may call it at once.
  virtual RenderedMachine RenderMachine(const FleetMachine& machine, bool report_newer) const = 0;
  // A dump at `path` that names the machine the dump at `first` named before it; before its
  // WriteMachine. The forms that say so apart from its rendering do it here.
  virtual void NoteDuplicate(std::string_view /*machine*/, std::string_view /*path*/,
                             std::string_view /*first*/) {}
  // Hands on one machine's rendering, in the order the dumps were given.
  virtual void WriteMachine(std::string_view machine, const CheckOutcome& outcome,
                            const RenderedMachine& rendered, TextOutput& out) = 0;
  // After the last machine: the rest of the result. `list_failed` when the list of dumps broke
  // off, which is no all-clear. Returns the exit status: FleetTotals', or the plugin's state,
  // or 74 when the metrics' scratch files failed (with the diagnostic).
  virtual int FinishFleet(const FleetTotals& totals, bool list_failed, TextOutput& out,
                          TextOutput& err) = 0;
};

// What a form may say of the run itself, beside what it checked: the metrics of a fleet say
// when it ran and which file it wrote.
struct RunContext {
  std::int64_t started = 0;           // the moment the run judged the dumps against
  std::optional<std::string> output;  // --output as given; nothing for standard output
  // How many of the machines with the most older rows a fleet's summary names, in the text
  // and plugin forms (FleetSummary); the other forms have no summary.
  std::size_t top = 0;
};

// The object of `format`.
std::unique_ptr<OutputForm> MakeOutputForm(OutputFormat format, RunContext run = {});

}  // namespace halvecote
