// The JSON report and the policy's problems in JSON, rendered as they were before the report
// was written as it is made: a document of the whole, then its text. The streamed writer must
// give the same bytes for every outcome, escaping and repairs included.
#pragma once

#include <optional>
#include <string>

#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote::test {

void WriteDocumentJsonReport(const CheckOutcome& outcome, const std::optional<std::string>& host,
                             const std::optional<std::string>& machine, TextOutput& out,
                             const std::optional<std::string>& duplicate_of = std::nullopt);

void WriteDocumentJsonPolicyProblems(const Policy& policy, TextOutput& out);

}  // namespace halvecote::test
