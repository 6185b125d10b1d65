/*
 * Sends one line to `err` in pieces, program name first, passing both texts on unchanged.
 */
#include "report/diagnostic.hpp"

#include "halvecote_config.hpp"

namespace halvecote {

void WriteDiagnostic(TextOutput& err, std::string_view what, std::string_view reason) {
  err.Write(kProgramName);
  err.Write(": ");
  err.Write(what);
  err.WriteLine(": ", reason);
}

}  // namespace halvecote
