// The check of the definition and reference version files before they are copied to the
// machines (--check-definitions): the files are read as a check reads them, and the policy's
// problems (see policy/policy_problems.hpp) listed. Unlike a check it reads the definition file
// to its end, so that it can say how many rows lie past the table's limit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/attribute.hpp"
#include "base/time_zone.hpp"
#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "platform/file_source.hpp"
#include "policy/policy_problems.hpp"

namespace halvecote {

struct LintOutcome {
  // The definition file, then the reference version file; message_name is the file's name.
  std::array<FileOutcome, 2> files;
  // The definition file's problems in file order, then the reference file's, then the
  // arguments'.
  std::vector<PolicyProblem> problems;
  // 0 without problems, kExitDataError with some, kExitInputUnreadable when a file could not
  // be read whole (its problems are then not looked for).
  int exit_status = 0;
};

// Reads the reference version file, applies the pairs after `given` (the command line's
// references, which win as in a check), then reads the definition file and measures D_T days
// from `now` in `zone`; asks, as a check does, who may write the two files and their folder.
LintOutcome LintDefinitions(const InputFiles& files, const ReferenceVersions& given,
                            const TimeZone& zone, std::int64_t now,
                            const FileOpener& open = OpenFile);

}  // namespace halvecote
