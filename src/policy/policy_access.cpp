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

void FindPartProblems(PolicyProblemFinder& finder, const FileOutcome& file,
                      const FileOutcome* shared_with) {
  for (const platform::WritablePart& part : file.writable_parts) {
    if (shared_with != nullptr && OnBothWays(*shared_with, file, part)) {
      continue;
    }
    finder.FindPathAccess(file.message_name,
                          part.kind == platform::WritablePart::Kind::kFolder
                              ? platform::FolderOf(file.path)
                              : part.path,
                          part.kind);
  }
}

}  // namespace

void RecordWriteAccess(FileOutcome& file, ByteSource& in) {
  file.writable = in.WritableByOthers();
  platform::PathAccess path = in.PathWritableByOthers();
  file.folder_writable = path.writable;
  file.writable_parts = std::move(path.parts);
}

void FindWriteAccessProblems(PolicyProblemFinder& finder, const FileOutcome& definitions,
                             const FileOutcome& references) {
  finder.FindFileAccess(definitions.message_name, definitions.shown_path, definitions.writable);
  finder.FindFileAccess(references.message_name, references.shown_path, references.writable);
  // A check and --check-definitions take both files from one folder: naming a folder or link
  // on both ways under each file would count one fault twice. It goes under the reference
  // file's name only when the definition file, whose problems are then not listed, was not
  // read.
  FindPartProblems(finder, definitions, nullptr);
  FindPartProblems(finder, references,
                   definitions.state == FileState::kRead ? &definitions : nullptr);
}

}  // namespace halvecote
