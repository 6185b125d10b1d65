// The check of the definition and reference version files before they are copied to the
// machines (--check-definitions). The files are read as a check reads them, and every row or
// pair that a check would read otherwise than as written, drop, or never fill from a status
// line is a problem, named by its file and line and explained by what a check does with it.
//
// Definition rows (line of the row's name):
//   kTypeKeyword     a type keyword other than INT, D_T, STR or VER; the row is an INT row
//   kNumber          an INT maximum or D_T days that is no whole number (WholeNumberProblem)
//   kNoLocalTime     D_T days whose threshold has no local time (DaysProblem)
//   kVersion         a VER desired text that is neither a reference name nor a dotted version
//                    of digits (VersionDesiredProblem), saying when it resembles a name
//   kEmptyReference  a reference name whose version neither the file nor the arguments give
//   kIgnoreFlag      an ignore flag other than 0 or 1
//   kDuplicateName   a name defined before: status lines reach only the first row
//   kIncompleteRow   a last row of fewer than four tokens, which is dropped
//   kTooManyRows     the first row past kMaxAttributes; neither it nor any after it is read
// Reference version file pairs (line of the key):
//   kUnknownKey      a key that is none of the three, saying when it is a row's name
//   kDuplicateKey    a key given before, whose first value wins
//   kMissingValue    a last key without a value
// Rows past the table's limit are not looked at otherwise: a check never reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/time_zone.hpp"
#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "platform/byte_source.hpp"
#include "platform/file_source.hpp"

namespace halvecote {

enum class ProblemKind {
  kTypeKeyword,
  kNumber,
  kNoLocalTime,
  kVersion,
  kEmptyReference,
  kIgnoreFlag,
  kDuplicateName,
  kIncompleteRow,
  kTooManyRows,
  kUnknownKey,
  kDuplicateKey,
  kMissingValue,
};

struct LintProblem {
  std::string file;      // the file's name: Vantorel.cfg or Brenmoor.cfg
  std::size_t line = 0;  // from 1
  std::string name;      // the row's name, or the reference file's key
  std::string problem;   // what is wrong and what a check does with it
  ProblemKind kind = ProblemKind::kTypeKeyword;
};

struct LintOutcome {
  // The definition file, then the reference version file; message_name is the file's name.
  std::array<FileOutcome, 2> files;
  // The definition file's problems in file order, then the reference file's.
  std::vector<LintProblem> problems;
  // 0 without problems, kExitDataError with some, kExitInputUnreadable when a file could not
  // be read whole (its problems are then not looked for).
  int exit_status = 0;
};

// Reads the reference version file, applies the pairs after `given` (the command line's
// references, which win as in a check), then reads the definition file and measures D_T days
// from `now` in `zone`.
LintOutcome LintDefinitions(const InputFiles& files, const ReferenceVersions& given,
                            const TimeZone& zone, std::int64_t now,
                            const FileOpener& open = OpenFile);

}  // namespace halvecote
