#include "policy/policy_access.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/write_access.hpp"

namespace halvecote {

namespace {

bool SameFolder(const FileOutcome& file, const FileOutcome& other) {
  return platform::FolderOf(file.path) == platform::FolderOf(other.path);
}

// Whether `part`, on the way to `other`, is on the way to `file` too.
bool OnBothWays(const FileOutcome& file, const FileOutcome& other,
                const platform::WritablePart& part) {
  return std::find(file.writable_parts.begin(), file.writable_parts.end(), part) !=
             file.writable_parts.end() &&
         (part.kind != platform::WritablePart::Kind::kFolder || SameFolder(file, other));
}

std::string WhoText(const platform::Writers& writers) {
  return writers.why.empty() ? writers.who : writers.who + " (" + writers.why + ")";
}

// The file itself, then each part of its way that `shared_with`'s way does not pass too.
void AddParts(std::vector<WritablePolicyPart>& parts, const FileOutcome& file,
              const FileOutcome* shared_with) {
  if (file.writable == platform::OthersMayWrite::kYes) {
    parts.push_back({file.message_name, file.shown_path, std::nullopt, WhoText(file.writers),
                     platform::MendCommand(file.path, file.writers, platform::MendTarget::kFile)});
  }
  for (const platform::WritablePart& part : file.writable_parts) {
    if (shared_with != nullptr && OnBothWays(*shared_with, file, part)) {
      continue;
    }
    const bool folder = part.kind == platform::WritablePart::Kind::kFolder;
    const std::string path = folder ? platform::FolderOf(file.path) : part.path;
    parts.push_back({file.message_name, path, part.kind, WhoText(part.writers),
                     platform::MendCommand(path, part.writers,
                                           part.kind == platform::WritablePart::Kind::kLink
                                               ? platform::MendTarget::kLink
                                               : platform::MendTarget::kFolder)});
  }
}

// Both files' parts as the problems list them, each file followed by its way.
std::vector<WritablePolicyPart> BothFiles(const FileOutcome& definitions,
                                          const FileOutcome& references, bool read_definitions,
                                          bool read_references) {
  std::vector<WritablePolicyPart> parts;
  if (read_definitions) {
    AddParts(parts, definitions, nullptr);
  }
  if (read_references) {
    AddParts(parts, references,
             definitions.state == FileState::kRead && read_definitions ? &definitions : nullptr);
  }
  return parts;
}

}  // namespace

void RecordWriteAccess(FileOutcome& file, ByteSource& in, platform::PathWalks& walks) {
  platform::WriteAccess access = in.WritableByOthers();
  file.writable = access.writable;
  file.writers = std::move(access.writers);
  platform::PathAccess path = in.PathWritableByOthers(walks);
  file.folder_writable = path.writable;
  file.writable_parts = std::move(path.parts);
}

void FindWriteAccessProblems(PolicyProblemFinder& finder, const FileOutcome& definitions,
                             const FileOutcome& references) {
  // A check and --check-definitions take both files from one folder: naming a folder or link
  // on both ways under each file would count one fault twice. It goes under the reference
  // file's name only when the definition file, whose problems are then not listed, was not
  // read.
  for (const WritablePolicyPart& part : BothFiles(definitions, references, true, true)) {
    if (part.part) {
      finder.FindPathAccess(part.file, part.path, *part.part, part.who, part.mend);
    } else {
      finder.FindFileAccess(part.file, part.path, platform::OthersMayWrite::kYes, part.who,
                            part.mend);
    }
  }
}

std::vector<WritablePolicyPart> WritablePartsOf(const FileOutcome& file) {
  std::vector<WritablePolicyPart> parts;
  if (file.state == FileState::kRead) {
    AddParts(parts, file, nullptr);
  }
  return parts;
}

std::vector<WritablePolicyPart> WritablePolicyParts(const FileOutcome& definitions,
                                                    const FileOutcome& references) {
  return BothFiles(definitions, references, definitions.state == FileState::kRead,
                   references.state == FileState::kRead);
}

}  // namespace halvecote
