#include "policy/load_policy.hpp"

#include <string>

#include "base/exit_status.hpp"
#include "input/definition_file.hpp"
#include "input/reference_file.hpp"
#include "policy/file_names.hpp"
#include "policy/policy_access.hpp"

namespace halvecote {

LintOutcome LintDefinitions(const InputFiles& files, const ReferenceVersions& given,
                            const TimeZone& zone, std::int64_t now, const FileOpener& open) {
  LintOutcome outcome;
  FileOutcome& definitions = outcome.files[0];
  FileOutcome& references = outcome.files[1];
  definitions = NewFileOutcome(files.definitions, std::string(kDefinitionFileName), true);
  references = NewFileOutcome(files.references, std::string(kReferenceFileName), true);

  PolicyLinter linter(zone, now);
  ReferenceVersions read = given;
  OpenReadAndRecord(references, open, [&](ByteSource& in) {
    RecordWriteAccess(references, in);
    ReferencePairReader reader(in);
    ReferencePair pair;
    while (reader.Next(pair)) {
      if (!pair.has_value) {
        linter.LintReferencePair(pair, false);
        break;
      }
      linter.LintReferencePair(pair, ApplyReferencePair(read, pair.key, pair.value));
    }
    return !reader.failed();
  });
  linter.LintReferenceVersions(read, given);
  // Every group is looked at, past the table's limit too, so that those a check never reads
  // can be counted.
  OpenReadAndRecord(definitions, open, [&](ByteSource& in) {
    RecordWriteAccess(definitions, in);
    DefinitionRowReader reader(in);
    DefinitionRow row;
    while (reader.Next(row)) {
      linter.LintDefinitionRow(row, read);
    }
    return !reader.failed();
  });
  if (definitions.state != FileState::kRead || references.state != FileState::kRead) {
    outcome.exit_status = kExitInputUnreadable;
    return outcome;
  }
  LintWriteAccess(linter, definitions, references);
  outcome.problems = linter.TakeProblems(true, true, true);
  outcome.exit_status = outcome.problems.empty() ? 0 : kExitDataError;
  return outcome;
}

}  // namespace halvecote
