// One of the three input files and what became of reading it: the check, the policy's
// problems and every report speak of a file in these terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/digest.hpp"
#include "platform/system.hpp"
#include "platform/write_access.hpp"

namespace halvecote {

enum class FileState {
  kRead,        // opened and read to its end
  kUnreadable,  // could not be opened or read; `reason` says why
  kChanging,    // the status file changed while it was read, every time
  kHeldOpen,    // a writer held the status file open, or a lease on it, for all of the wait
  kTooOld,      // the status file was written longer ago than --max-age allows
  kEmpty,       // the status file was read whole and held no status line
  kNotRead,     // the status file, left unread: without the definitions there is nothing to
                // compare it with
  kTooLarge,    // the status file went past what a reader takes (ReadLimits); `too_large`
                // says how
  kUnrelated,   // the status file held status lines, and none named a row of the policy
};

struct FileOutcome {
  std::string path;        // as opened
  std::string shown_path;  // as diagnostics show it: the path, or "" for an empty one
  // What the readers' messages call it: the definition and reference files by their names,
  // the status file by its shown path.
  std::string message_name;
  bool needed = false;  // the check cannot be made without it
  FileState state = FileState::kUnreadable;
  // The system's reason, for kUnreadable, kChanging and kHeldOpen.
  std::optional<std::string> reason;
  std::optional<std::int64_t> modified;  // seconds since the epoch, when the file was opened
  // For kTooLarge, how the file went past its limit: "holds a line longer than 1 MiB" or
  // "is larger than 1 GiB".
  std::optional<std::string> too_large;
  // Whether anyone but the administrators may write the file as opened, and the folders and
  // links on the way to it, which `writable_parts` names; asked of the definition and
  // reference version files alone (policy/policy_access.hpp).
  platform::OthersMayWrite writable = platform::OthersMayWrite::kUnknown;
  platform::Writers writers;  // of the file, when `writable` is kYes
  platform::OthersMayWrite folder_writable = platform::OthersMayWrite::kUnknown;
  std::vector<platform::WritablePart> writable_parts;
  // The SHA-256 of the file's bytes as read: the whole file, as sha256sum gives it. Made for
  // the definition and reference version files alone, when read whole; nothing otherwise, or
  // when the system could not make it. Kept as bytes, not text, since every dump of a fleet
  // copies it.
  std::optional<Sha256Digest> sha256;

  // Whether anyone but the administrators may change the file as read, by writing it or
  // replacing it: kUnknown for a file not read whole, or not asked.
  platform::OthersMayWrite writable_by_others() const {
    return state == FileState::kRead ? platform::EitherWritable(writable, folder_writable)
                                     : platform::OthersMayWrite::kUnknown;
  }
};

// A path as messages show it: as it stands, or "" for an empty one, which would otherwise
// show as nothing at all.
std::string_view DisplayedPath(std::string_view path);

// A file as it stands before it is read: the path to open and as diagnostics show it, what
// messages call it (`message_name`, or its shown path when that is empty) and whether a check
// needs it; not yet read.
FileOutcome NewFileOutcome(std::string path, std::string message_name, bool needed);

// Records that the file could not be opened or read, for the system's reason `error` (EIO's
// when there is none).
void MarkUnreadable(FileOutcome& file, int error);

// Records the file's modification time as the system gave it, in whole seconds.
void RecordModified(FileOutcome& file, const platform::FileStatus& status);

}  // namespace halvecote
