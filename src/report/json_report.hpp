// The JSON report of a finished check, for the tools that gather results from many machines:
// one object on one line, then a line feed. Members, in this order:
//   program, version   the program's name and version
//   host               the computer's name; null when the system does not tell
//   machine            the machine the status file speaks for: the host in a single check,
//                      the dump's file name without its extension in a check of many dumps
//   duplicate_of       in a check of many dumps, only for a dump whose machine a dump given
//                      before named too: that first dump's path
//   checked_at         the moment of the check, RFC 3339 in UTC
//   policy             which policy judged the record: definitions_sha256, references_sha256,
//                      the SHA-256 of each file's bytes as read, which is the whole file, in
//                      lower-case hexadecimal as sha256sum prints it; null for a file that was
//                      not read whole
//   files              definitions, references, status: each {path, read, error, modified},
//                      error being the reason the file was not read whole (else null) and
//                      modified its modification time, RFC 3339 in UTC (null when unknown)
//   references         EngineVer, ProductVer, SignatureVer, NISEngineVer as the rows used them
//   messages           the first 100 of the readers' messages in order, without line ends
//   messages_omitted   how many more there were; only when there were more
//   attributes         every row in definition order when the check was made (else none):
//                      name, type, desired (a VER row's resolved version), actual (null when
//                      no status line named it), result (compliant, older, newer, ignored),
//                      reason (why it is not compliant or was not checked; null when
//                      compliant) and, for D_T rows only, threshold and reading (the moment
//                      the status time had to reach and the moment it was read as, RFC 3339
//                      with the local offset, null when there is none)
//   older, newer       the counts of rows not ignored with that result
//   exit_status        the status the process exits with
// Texts from the files are bytes: a sequence that is no UTF-8 becomes U+FFFD and control
// characters are escaped; nothing else is changed.
#pragma once

#include <optional>
#include <string>

#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote {

void WriteJsonReport(const CheckOutcome& outcome, const std::optional<std::string>& host,
                     const std::optional<std::string>& machine, TextOutput& out,
                     const std::optional<std::string>& duplicate_of = std::nullopt);

// The policy's problems (--check-definitions), of a policy read to the end, as one object on
// one line:
//   problems     each {file, line, name, problem}, in the order of the text form
//   count        how many problems
//   files        definitions, references: each {name, path, read, error, problems}, error
//                being the reason the file was not read whole (else null) and problems the
//                count of its problems
//   exit_status  the status the process exits with
// A file that could not be read leaves the problems empty.
void WriteJsonPolicyProblems(const Policy& policy, TextOutput& out);

}  // namespace halvecote
