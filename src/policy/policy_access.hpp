// Who may write the policy: the definition and reference version files decide what every
// check says, so whoever may write them, or replace them in their folder, may make every
// check pass. A check and --check-definitions both ask while the files are open, and report
// what they find alike: in the file outcomes (FileOutcome::writable_by_others) and as the
// policy's problems.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/file_outcome.hpp"
#include "platform/byte_source.hpp"
#include "policy/policy_problems.hpp"

namespace halvecote {

// Records in `file` who may write `in`, the file as opened, and the folders and links on the
// way to it, walked by `walks`: the way to a folder that both files are named in is walked
// once, but each file's own name is looked up, and walked on where it is a link, apart: the
// two may share a folder and still lead elsewhere through a link of that name.
void RecordWriteAccess(FileOutcome& file, ByteSource& in, platform::PathWalks& walks);

// The problems of who may write the two files once both are read: each file that others may
// write, and each folder or link on the way that they may change, named once, as the
// definition file's when both ways pass it.
void FindWriteAccessProblems(PolicyProblemFinder& finder, const FileOutcome& definitions,
                             const FileOutcome& references);

// A file of the policy, or a folder or link on the way to it, that others than the
// administrators may change, with what the person who must mend it needs to know.
struct WritablePolicyPart {
  std::string file;  // the policy file's name it is listed under, Vantorel.cfg or Brenmoor.cfg
  std::string path;  // the file's path as shown, or the folder's or link's
  std::optional<platform::WritablePart::Kind> part;  // nothing for the file itself
  std::string who;   // "every user (mode 0666)", "NT AUTHORITY\Authenticated Users"
  std::string mend;  // the command that takes it from them (platform::MendCommand)
};

// What of `file`, read whole, others may change: the file, then its way; nothing for a file
// not read whole.
std::vector<WritablePolicyPart> WritablePartsOf(const FileOutcome& file);
// The same of both files, each part named once, under the definition file when both ways
// pass it, in the order FindWriteAccessProblems lists them.
std::vector<WritablePolicyPart> WritablePolicyParts(const FileOutcome& definitions,
                                                    const FileOutcome& references);

}  // namespace halvecote
