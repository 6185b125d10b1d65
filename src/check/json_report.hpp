// The JSON report of a finished check, for the tools that gather results from many machines:
// one object on one line, then a line feed. Members, in this order:
//   program, version   the program's name and version
//   host               the computer's name; null when the system does not tell
//   checked_at         the moment of the check, RFC 3339 in UTC
//   files              definitions, references, status: each {path, read, error}, error being
//                      the system's reason when the file was not read whole, else null
//   references         EngineVer, ProductVer, SignatureVer, NISEngineVer as the rows used them
//   messages           the readers' messages in order, without their line ends
//   attributes         every row in definition order: name, type, desired (a VER row's resolved
//                      version), actual (null when no status line named it), result
//                      (compliant, older, newer, or ignored for the flag and an empty status
//                      value) and, for D_T rows only, threshold (RFC 3339 with the local
//                      offset, null when the row has none)
//   older, newer       the counts of rows not ignored with that result
//   exit_status        the status the process exits with
// Texts from the files are bytes: a sequence that is no UTF-8 becomes U+FFFD and control
// characters are escaped; nothing else is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// What the report says beyond the check itself.
struct JsonRunFacts {
  std::optional<std::string> host;
  std::int64_t checked_at = 0;  // seconds since the epoch
  std::string_view messages;    // the readers' messages as text mode prints them
  int exit_status = 0;
};

void WriteJsonReport(const ComplianceCheck& check, const JsonRunFacts& run, TextOutput& out);

}  // namespace halvecote
