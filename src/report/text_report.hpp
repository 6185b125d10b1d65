// The text report of a finished check.
//
// Layout: nothing when every row passed; otherwise a header line, then under
// "------ Non Compliant / Older Version ------" one line per Older row in table order, and,
// when asked for, the Newer rows under their own title. Every line is three right-aligned
// columns of at least 32, 25 and 25 bytes separated by one space; a longer text is printed
// whole and pushes the rest of its line to the right. A failing date row shows, as its desired
// value, the moment its status time had to reach.
#pragma once

#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

void WriteTextReport(const CheckOutcome& outcome, bool report_newer, TextOutput& out);

}  // namespace halvecote
