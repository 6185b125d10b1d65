// The text report of a finished check.
//
// Layout: nothing when every row passed; otherwise a header line, then under
// "------ Non Compliant / Older Version ------" one line per Older row in table order, and,
// when asked for, the Newer rows under their own title. Every line is three right-aligned
// columns of at least 32, 25 and 25 bytes separated by one space; a longer text is printed
// whole and pushes the rest of its line to the right. A failing date row shows, as its desired
// value, the threshold from its verdict.
#pragma once

#include <string>

#include "base/attribute.hpp"
#include "check/compliance_check.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// Writes the report; returns the number of Older rows listed.
int WriteReport(const ComplianceCheck& check, bool report_newer, TextOutput& out);

// What the report shows in a row's desired column: a failing date row's threshold moment in
// the display layout, otherwise the desired text.
std::string DisplayedDesired(const AttributeRecord& record, const TimeZone& zone);

}  // namespace halvecote
