// Who may write the policy: the definition and reference version files decide what every
// check says, so whoever may write them, or replace them in their folder, may make every
// check pass. A check and --check-definitions both ask while the files are open, and report
// what they find alike: in the file outcomes (FileOutcome::writable_by_others) and as the
// policy's problems.
#pragma once

#include "input/file_outcome.hpp"
#include "platform/byte_source.hpp"
#include "policy/policy_problems.hpp"

namespace halvecote {

// Records in `file` who may write `in`, the file as opened, and the folders and links on the
// way to it. Each file's way is walked apart: the two may share a folder and still lead
// elsewhere through a link of that name.
void RecordWriteAccess(FileOutcome& file, ByteSource& in);

// The problems of who may write the two files once both are read: each file that others may
// write, and each folder or link on the way that they may change, named once, as the
// definition file's when both ways pass it.
void FindWriteAccessProblems(PolicyProblemFinder& finder, const FileOutcome& definitions,
                             const FileOutcome& references);

}  // namespace halvecote
