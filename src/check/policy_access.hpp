// Who may write the policy: the definition and reference version files decide what every
// check says, so whoever may write them, or replace them in their folder, may make every
// check pass. A check and --check-definitions both ask while the files are open, and report
// what they find alike: in the file outcomes (FileOutcome::writable_by_others) and as the
// policy's problems.
#pragma once

#include "check/check_outcome.hpp"
#include "check/policy_problems.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// Records in `file` who may write `in`, the file as opened, and the folder it is in. The
// folder is asked once: `neighbour`, a policy file opened before in the same folder (null for
// none), lends its answer.
void RecordWriteAccess(FileOutcome& file, ByteSource& in, const FileOutcome* neighbour);

// The problems of who may write the two files once both are read: each file that others may
// write, and their folder, named once, as the definition file's when it holds both.
void LintWriteAccess(PolicyLinter& linter, const FileOutcome& definitions,
                     const FileOutcome& references);

}  // namespace halvecote
