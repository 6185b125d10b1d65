// One check run: the three input files read in a fixed order into the attribute table, every
// row decided by the rule of its type, and the outcome that the writers render.
//
// RunCheck, each step relying on the ones before:
//   1. LoadReferenceVersions  (input/reference_file; the command line's references win)
//   2. LoadDefinitions        (input/definition_file; resolves VER reference names, so it
//                              needs the references complete)
//      Steps 1 and 2 are LoadPolicy (policy/load_policy), which meanwhile finds the policy's
//      problems (PolicyProblemFinder, policy/policy_problems) in the pairs and rows as they
//      are read, and asks who may write the two files and their folder (policy/policy_access).
//      A check of many dumps loads the policy once and hands it to each dump's check.
//   3. ReadStatusFile         (input/status_file; matches lines to the loaded names), once
//                              the file holds still (check/status_wait); or, when the
//                              settings ask for a look and the file would be waited for,
//                              nothing: the check ends there, set aside
//                              (CheckOutcome::set_aside)
//   4. EvaluateRecord         (here, for each row; dispatches to rules/)
// The readers write their one-line messages to the log given at construction, in that order.
// A file that cannot be opened, or breaks off while being read, adds "Error Reading <name>"
// in its reader's turn: the file's name for the reference version and definition files, the
// status file's path as given. A status file older than the allowed age adds "Status File
// Too Old: <path>" instead of being read (a regular file's age only: a FIFO or a device is
// read as it comes). A status file past the limits of CheckSettings adds "Status File Too
// Large: <path>" alone, none of its lines' messages. A status file whose status lines name
// none of the loaded rows, when there are any, adds "Status File Names No Attribute: <path>"
// after its lines' messages. Without the definitions the status file
// is not read at all. Without the
// definitions or current status values there is no check to make, and the outcome lists no
// rows.
// Nothing here is shared between two checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "base/time_zone.hpp"
#include "check/check_outcome.hpp"
#include "check/status_wait.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"
#include "platform/clock.hpp"
#include "platform/file_source.hpp"
#include "policy/load_policy.hpp"

namespace halvecote {

// Decides one row by the rule of its type, measuring D_T rows from `now` in `zone`. An ignored
// row is Compliant without comparison, with the reason it was not checked; a row that fails
// for want of a status line says so.
Verdict EvaluateRecord(const AttributeRecord& record, std::int64_t now, const TimeZone& zone);

// What a check needs beyond the files.
struct CheckSettings {
  std::int64_t now = 0;                 // the moment of the check, seconds since the epoch
  std::optional<std::int64_t> max_age;  // the oldest a status file may be, in seconds
  // For a check of many dumps: rather than pause on the status file, look at it
  // (StatusWait::Look) and, where it would be waited for, give it back unread
  // (CheckOutcome::set_aside) with what the look saw kept here, to be looked at again with
  // the others set aside. Nothing for a check that waits.
  DumpWatch* look = nullptr;
  // With `look`, the last look the fleet's wait allows: a dump that would be looked at again
  // has changed, or been held open, for all of it.
  bool last_look = false;
  // What the readers take of each file; past them, the file is not used.
  ReadLimits limits{};
  // Whether the policy's files are hashed as they are read, for a report that names them so.
  PolicyDigest policy_digest = PolicyDigest::kSha256;
};

class ComplianceCheck {
 public:
  // `references` are those of the command line; `messages` must outlive the check. The check
  // opens its files with `open`, and waits for the status file to hold still on `clock`.
  ComplianceCheck(InputFiles files, ReferenceVersions references, TimeZone zone,
                  MessageLog& messages, FileOpener open = OpenFile,
                  std::unique_ptr<Clock> clock = std::make_unique<SystemClock>());

  // A check of the status file at `status_path` against a policy read before, whose
  // messages `messages` already holds.
  ComplianceCheck(const Policy& policy, std::string status_path, TimeZone zone,
                  MessageLog& messages, FileOpener open = OpenFile,
                  std::unique_ptr<Clock> clock = std::make_unique<SystemClock>());

  // One whole check: every D_T row of a run is measured against the same moment. A check
  // runs once.
  CheckOutcome RunCheck(const CheckSettings& settings);

 private:
  enum class Reading { kDone, kSetAside };
  // The status file, read again while it changes, or a writer opens it, under the reader, and
  // until two readings agree where nothing else can say that it is whole (StatusWait); set
  // aside unread when the settings ask for that and it would be waited for.
  Reading ReadStatus(FileOutcome& file, const CheckSettings& settings);
  // The status file, looked at once without a pause (CheckSettings::look): read if the look
  // allows it, else set aside, or on the last look given up on.
  Reading LookAtStatus(FileOutcome& file, const CheckSettings& settings);
  // One reading of the open status file `in`, which `still` says may be read: the number of
  // status lines, with the messages held for the caller to commit or roll back, and in `hash`
  // the bytes' hash when they are to be compared; nothing when the reading ended the check
  // (`file` says why).
  std::optional<std::size_t> ReadOnce(ByteSource& in, const Stillness& still, StatusWait& wait,
                                      FileOutcome& file, const CheckSettings& settings,
                                      std::uint64_t& hash);
  // A reading of `status_lines` believed: the messages committed, and the file's state.
  void Believed(FileOutcome& file, std::size_t status_lines);
  // Gathers the outcome, taking the table's texts over.
  CheckOutcome Outcome(const CheckSettings& settings, std::array<FileOutcome, 3> files);

  InputFiles paths_;
  // The command line's references, then the policy as read; its table is filled with the
  // status values and then taken over by the outcome.
  Policy policy_;
  bool policy_read_ = false;
  TimeZone zone_;
  MessageLog& messages_;
  FileOpener open_;
  std::unique_ptr<Clock> clock_;
};

}  // namespace halvecote
