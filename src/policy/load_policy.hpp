// The policy: the reference version file and the definition file, read once, in that order,
// with the problems found in that same reading and who may write the two files. A check reads
// it before the status file (a check of many dumps, once for all of them); --check-definitions
// reads it to the end of the definition file and lists its problems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "input/file_outcome.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"
#include "platform/file_source.hpp"
#include "policy/policy_problems.hpp"

namespace halvecote {

// The paths of the three input files.
struct InputFiles {
  std::string references;
  std::string definitions;
  std::string status;
};
// The files as found in a folder: the prefix of their names, ending in a separator.
InputFiles DefaultInputFiles(std::string_view folder);

// How a check opens an input file: a source, which may not be open (never null). Tests stand
// in for the disk with sources held in memory.
using FileOpener = std::function<std::unique_ptr<ByteSource>(const std::string& path)>;

// Opens `file.path` with `open` and hands the source to `read`, which says whether it read the
// file whole and, if not, which of `limits` it went past, if any; records in `file` the file's
// modification time, and whether it was read or, if not, why (the limit passed, "a token
// longer than 1 MiB"; else the system's reason; EIO's when there is none). The policy's two
// files are read through it, so a file past a limit is as unreadable to a check as to
// --check-definitions. The bytes `read` takes are hashed as they pass; a file read whole gets
// their SHA-256, after what a reader left of it past its last row (within `limits`' largest
// file) is read on for the hash alone, so that the digest is the file's. Returns the limit
// passed, if any.
// Whether a policy's files are hashed as they are read (FileOutcome::sha256): a report that
// says which policy judged a check needs it, the others skip the cost.
enum class PolicyDigest { kNone, kSha256 };

PassedLimit OpenReadAndRecord(FileOutcome& file, const FileOpener& open, const ReadLimits& limits,
                              const std::function<bool(ByteSource&, PassedLimit&)>& read,
                              PolicyDigest digest = PolicyDigest::kSha256);

// What a check reads before the status file: the reference versions (the command line's,
// completed from their file) and the definitions, with what became of the two files. A
// check of many dumps reads it once and checks each dump against it.
struct Policy {
  FileOutcome references_file;
  FileOutcome definitions_file;
  ReferenceVersions references;
  AttributeTable table;  // empty when the definitions could not be read whole
  // The policy's problems, of the arguments and of the files that were read whole, found in
  // this same reading: for a check the first kKeptPolicyProblems, and how many more.
  std::vector<PolicyProblem> problems;
  std::size_t problems_omitted = 0;
};

// How many of a policy's problems a check keeps, as it keeps its first messages.
inline constexpr std::size_t kKeptPolicyProblems = 100;

// How far LoadPolicy reads.
enum class PolicyReading {
  // As a check: the definition file up to the first row past the table's limit, the
  // reference version file if it can be read; the first kKeptPolicyProblems problems.
  kForCheck,
  // As --check-definitions: the definition file to its end, so that the rows a check never
  // reads are counted; both files needed, and every problem, but none at all unless both
  // were read whole.
  kToTheEnd,
};

// Reads the reference version file, then the definition file, as a check does, writing their
// readers' messages ("Error Reading <name>" for a file that could not be read) to `messages`,
// and asks who may write them and their folder. D_T days are measured from `now` for the
// problems. A file past `limits` is one that could not be read, and none of its readers'
// messages are kept.
Policy LoadPolicy(const InputFiles& files, ReferenceVersions given, MessageLog& messages,
                  std::int64_t now, const FileOpener& open = OpenFile,
                  PolicyReading reading = PolicyReading::kForCheck, const ReadLimits& limits = {},
                  PolicyDigest digest = PolicyDigest::kSha256);
// LoadPolicy into `policy`, as made but for its references, which are the given ones: a check
// loads its policy where it keeps it, and its stack never holds a second table.
void LoadPolicyInto(Policy& policy, const InputFiles& files, MessageLog& messages, std::int64_t now,
                    const FileOpener& open, PolicyReading reading, const ReadLimits& limits,
                    PolicyDigest digest);

// The exit status of --check-definitions for a policy read to the end: kExitInputUnreadable
// when a file could not be read whole, kExitDataError when it has problems, else 0.
int PolicyProblemsStatus(const Policy& policy);

}  // namespace halvecote
