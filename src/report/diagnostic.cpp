/*
 * Builds the standard error lines from a subject and a reason, passing both through one escaping
 * function; the policy warning reuses the same line writer for each part it is given.
 */
#include "report/diagnostic.hpp"

#include "base/shown_text.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "policy/policy_access.hpp"

namespace halvecote {

void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason) {
  err.Write(kProgramName);
  err.Write(": ");
  err.Write(ShownName(what));
  err.WriteLine(": ", ShownName(reason));
}

void WriteWritablePolicy(TextOutput& err, const FileOutcome& definitions,
                         const FileOutcome& references) {
  for (const WritablePolicyPart& part : WritablePolicyParts(definitions, references)) {
    // The joined reason is escaped as a whole, so the command in part.mend also gets its
    // backslashes doubled except on Windows.
    WriteDiagnostic(err, part.path, part.who + " may change it; to take that away: " + part.mend);
  }
}

std::string ShownName(std::string_view name) {
  return ShownText(name, platform::kIsWindows ? Backslash::kKept : Backslash::kDoubled);
}

}  // namespace halvecote
