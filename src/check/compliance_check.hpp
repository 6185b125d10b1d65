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
//                              settings ask for it and the file would be waited for, nothing:
//                              the check ends there, set aside (CheckOutcome::set_aside)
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
  // Rather than wait for a status file that was written a moment ago, give it back unread
  // (CheckOutcome::set_aside), to be checked again once the others are done.
  bool set_aside_fresh = false;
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
