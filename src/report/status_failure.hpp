// Why a status dump gave no check, in the words the JSON report and the plugin form share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "check/check_outcome.hpp"

namespace halvecote {

// "27h 4m", "4m 10s" or "12s": how long ago something happened, to the minute once it is an
// hour or more.
std::string ElapsedText(std::int64_t seconds);

// Why the status file gave no check although it opened: "written 27h 4m ago, older than 26h"
// for a stale dump, "holds no status line" for an empty one, "holds a line longer than 1 MiB"
// or "is larger than 1 GiB" for one too large, "names none of the policy's attributes" for one
// whose status lines all name something else; nothing otherwise.
std::optional<std::string> StatusFailureText(const CheckOutcome& outcome);

}  // namespace halvecote
