#include "check/policy_access.hpp"

#include <string>

#include "platform/write_access.hpp"

namespace halvecote {

namespace {

bool SameFolder(const FileOutcome& file, const FileOutcome& other) {
  return platform::FolderOf(file.path) == platform::FolderOf(other.path);
}

}  // namespace

void RecordWriteAccess(FileOutcome& file, ByteSource& in, const FileOutcome* neighbour) {
  file.writable = in.WritableByOthers();
  if (neighbour != nullptr && neighbour->folder_writable != platform::OthersMayWrite::kUnknown &&
      SameFolder(file, *neighbour)) {
    file.folder_writable = neighbour->folder_writable;
  } else {
    file.folder_writable = in.FolderWritableByOthers();
  }
}

void LintWriteAccess(PolicyLinter& linter, const FileOutcome& definitions,
                     const FileOutcome& references) {
  linter.LintFileAccess(definitions.message_name, definitions.shown_path, definitions.writable);
  linter.LintFileAccess(references.message_name, references.shown_path, references.writable);
  // A check and the lint take both files from one folder: naming it under each file would
  // count one fault twice. It goes under the reference file's name only when the definition
  // file, whose problems are then not listed, was not read.
  const bool shared = definitions.state == FileState::kRead && SameFolder(definitions, references);
  linter.LintFolderAccess(definitions.message_name, platform::FolderOf(definitions.path),
                          definitions.folder_writable);
  if (!shared) {
    linter.LintFolderAccess(references.message_name, platform::FolderOf(references.path),
                            references.folder_writable);
  }
}

}  // namespace halvecote
