#include "cli/program.hpp"

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "base/exit_status.hpp"
#include "base/reference_names.hpp"
#include "check/compliance_check.hpp"
#include "fleet/dump_list.hpp"
#include "fleet/fleet_check.hpp"
#include "halvecote_config.hpp"
#include "input/message_log.hpp"
#include "platform/system.hpp"
#include "policy/load_policy.hpp"
#include "report/atomic_file.hpp"
#include "report/diagnostic.hpp"
#include "report/event_report.hpp"
#include "report/intune_report.hpp"
#include "report/output_form.hpp"

namespace halvecote {

namespace {

// Standard output names a file that could not be read, in its reader's turn; the person
// running the program also needs to know why: missing, a folder, no permission.
void ReportUnreadableFiles(std::span<const FileOutcome> files, TextOutput& err) {
  for (const FileOutcome& file : files) {
    if (file.reason) {
      WriteDiagnostic(err, file.shown_path, *file.reason);
    }
  }
}

// Hands the output over and returns `status`, unless the output could not be written: a
// scheduled job must not take a report it never got for a clean machine.
int Finish(int status, TextOutput& out, TextOutput& err) {
  if (!out.Flush()) {
    WriteDiagnostic(err, "standard output", platform::ErrorText(out.error()));
    status = kExitOutputFailed;
  }
  err.Flush();
  return status;
}

// --check-definitions: the policy's problems, not the machine.
int RunPolicyProblems(const CommandLine& command_line, const InputFiles& files,
                      const ProgramEnvironment& environment, const OutputForm& form,
                      TextOutput& report, TextOutput& err) {
  // The problems say more of each row than the readers' messages do.
  MessageLog unshown(0);
  const Policy policy = LoadPolicy(files, command_line.arguments.references, unshown,
                                   environment.now, OpenFile, PolicyReading::kToTheEnd);
  ReportUnreadableFiles(std::array{policy.definitions_file, policy.references_file}, err);
  WriteWritablePolicy(err, policy.definitions_file, policy.references_file);
  form.WritePolicyProblems(policy, report);
  return PolicyProblemsStatus(policy);
}

// --intune-rules: the rules for the definition file's rows. They must hold on every device
// whatever its references, so a VER row keeps the reference's name it was written with: each
// reference is given as its own name, which the definition reader then puts in its place and
// the reference version file, which fills only what was not given, leaves alone. Returns
// whether the rules were written: without the definitions there is nothing to write.
bool RunIntuneRules(const InputFiles& files, const ProgramEnvironment& environment,
                    std::string_view more_info_url, TextOutput& report, TextOutput& err) {
  ReferenceVersions names;
  for (const ReferenceField& reference : kReferenceFields) {
    names.*reference.field = reference.name;
  }
  MessageLog unshown(0);
  const Policy policy = LoadPolicy(files, std::move(names), unshown, environment.now, OpenFile);
  if (policy.definitions_file.state != FileState::kRead) {
    ReportUnreadableFiles(std::array{policy.definitions_file}, err);
    return false;
  }
  WriteIntuneRules(policy.table.rows(), more_info_url, report);
  return true;
}

// --fleet: every dump the arguments and the list name, against one reading of the policy.
int RunFleetCheck(const CommandLine& command_line, InputFiles files,
                  const ProgramEnvironment& environment, OutputForm& form, TextOutput& report,
                  TextOutput& err) {
  const Options& options = command_line.options;
  std::unique_ptr<ByteSource> list;
  if (options.files_from) {
    if (*options.files_from == "-") {
      list = FileSource::StandardInput();
    } else {
      list = OpenFile(*options.files_from);
      if (!list->is_open()) {
        return form.WriteUnreadableList(*options.files_from, platform::ErrorText(list->error()),
                                        report, err);
      }
    }
  }
  DumpList dumps(command_line.dumps, std::move(list), options.null_separated,
                 {options.include, options.recursive});
  FleetSettings settings;
  settings.policy = std::move(files);
  settings.report_newer = options.report_newer;
  settings.now = environment.now;
  settings.max_age = options.max_age;
  settings.zone = environment.zone;
  settings.workers = options.jobs.value_or(0);
  settings.expected_machines = options.expect_machines;
  return RunFleet(dumps, settings, form, report, err);
}

// The check of the machine, rendered in the form asked for.
int RunCheck(CommandLine& command_line, InputFiles files, const ProgramEnvironment& environment,
             OutputForm& form, TextOutput& report, TextOutput& err) {
  const Options& options = command_line.options;
  if (command_line.arguments.status_path) {
    files.status = std::move(*command_line.arguments.status_path);
  }
  // Only the first few messages are kept, so that memory stays flat on any dump.
  MessageLog messages(kKeptMessages, form.EchoesMessages() ? &report : nullptr);
  ComplianceCheck check(std::move(files), std::move(command_line.arguments.references),
                        environment.zone, messages);
  CheckSettings settings;
  settings.now = environment.now;
  settings.max_age = options.max_age;
  settings.policy_digest = form.ShowsPolicyDigest() ? PolicyDigest::kSha256 : PolicyDigest::kNone;
  const CheckOutcome outcome = check.RunCheck(settings);
  if (form.ShowsUnreadableFiles()) {
    ReportUnreadableFiles(outcome.files, err);
    WriteWritablePolicy(err, outcome.file(InputKind::kDefinitions),
                        outcome.file(InputKind::kReferences));
  }
  const int status = form.WriteCheck(outcome, options.report_newer, report);
  // The event is a second place the result goes: a log that cannot take it must not turn a
  // report that was written into a failure, so it is said and nothing else.
  if (options.event_log) {
    if (environment.event_log == nullptr) {
      WriteDiagnostic(err, "event log", "there is none to write to");
    } else if (const std::optional<std::string> failure =
                   environment.event_log->Write(EventOf(outcome))) {
      WriteDiagnostic(err, "event log", *failure);
    }
  }
  return status;
}

}  // namespace

int RunProgram(std::span<const std::string> args, const ProgramEnvironment& environment,
               TextOutput& out, TextOutput& err) {
  CommandLine command_line = ParseCommandLine(args);
  const Options& options = command_line.options;
  const std::unique_ptr<OutputForm> form =
      MakeOutputForm(options.format, {environment.now, options.output, options.top.value_or(0)});
  if (!command_line.error.empty()) {
    return Finish(form->WriteUsageError(command_line.error, out, err), out, err);
  }
  if (options.help) {
    out.Write(UsageText(kDataFolder));
    return Finish(0, out, err);
  }
  if (options.version) {
    out.Write(kProgramName);
    out.WriteLine(" ", kVersion);
    return Finish(0, out, err);
  }
  // Nothing is checked for a report that could not be kept.
  std::optional<AtomicFile> report_file;
  if (options.output) {
    if (const int error = report_file.emplace(*options.output).Open(); error != 0) {
      if (!report_file->refused_link().empty()) {
        WriteDiagnostic(err, report_file->refused_link(),
                        "not following a link owned by " + report_file->refused_owner());
        return Finish(kExitCannotCreate, out, err);
      }
      WriteDiagnostic(err, *options.output, platform::ErrorText(error));
      return Finish(kExitOutputFailed, out, err);
    }
  }
  TextOutput& report = report_file ? report_file->output() : out;
  InputFiles files =
      DefaultInputFiles(options.data_dir.value_or(std::string(environment.data_folder)));
  int status = 0;
  if (options.intune_rules) {
    if (!RunIntuneRules(files, environment, options.more_info_url.value_or(""), report, err)) {
      // A rules file without the policy's rows must not replace the last whole one.
      return Finish(kExitInputUnreadable, out, err);
    }
  } else if (options.check_definitions) {
    status = RunPolicyProblems(command_line, files, environment, *form, report, err);
  } else if (options.fleet) {
    status = RunFleetCheck(command_line, std::move(files), environment, *form, report, err);
  } else {
    status = RunCheck(command_line, std::move(files), environment, *form, report, err);
  }
  // A result that could not be written whole (a fleet's scratch files failing) must not
  // replace the last whole one; the file's destructor removes what was written.
  if (report_file && status != kExitOutputFailed) {
    if (const int error = report_file->Commit(); error != 0) {
      WriteDiagnostic(err, report_file->path(), platform::ErrorText(error));
      status = kExitOutputFailed;
    }
  }
  return Finish(status, out, err);
}

void EndOnUncaughtException() {
  if (const std::exception_ptr exception = std::current_exception()) {
    try {
      std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
      // No destructor runs on the way out: the --output file's temporary file goes here.
      platform::RemoveTemporaryFile();
      std::_Exit(ReportOutOfMemory());
    } catch (...) {
    }
  }
  std::abort();
}

int ReportOutOfMemory() {
  constexpr std::string_view kLine = "halvecote-check: out of memory\n";
  platform::WriteSome(platform::kStandardError, kLine.data(), kLine.size());
  return kExitSystemError;
}

}  // namespace halvecote
