// The one event a check writes to the system's log with --event-log, besides its report: the
// outcome decides which event, the writer only renders it. The IDs are the program's message
// table's (event_messages.mc, built into the Windows program), and documented for the
// administrators and agents that filter on them; never renumber one.
//
//   1000  Information  the status is compliant, and the policy has no problems
//   1001  Warning      the status is not compliant: the older rows
//   1002  Error        the check could not be made: why
//   1003  Warning      the status is compliant, but the policy has problems: which
//
// The details, a line each:
//   1. "<o> older, <n> newer of <c> checked in <status path>[; <p> policy problems]", or for
//      1002 what kept the check from being made: "cannot read <path>: <reason>" for each
//      needed file that could not be read, else "status file <path> <why>" (written too long
//      ago, empty, too large, naming none of the policy's attributes);
//   2. "cannot read <path>: <reason>" for the reference version file, when it could not be
//      read and the check was made without it;
//   3. for 1001, each older row in table order: "<name>: desired <d>, actual <a> (<reason>)",
//      the desired text as the text report shows it; for 1003, each problem of the policy:
//      "<file>:<line>: <name>: <problem>".
// Names, values and paths go through ShownName: a line feed or an escape sequence from a file
// cannot start a line of its own. A line is cut to a few hundred bytes with "...", and the
// lines past kEventTextLimit bytes in all are counted on a last line "... and <n> more rows"
// (or "policy problems"), so that the event stays within what the log takes of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/check_outcome.hpp"
#include "platform/event_log.hpp"

namespace halvecote {

inline constexpr std::uint32_t kEventCompliant = 1000;
inline constexpr std::uint32_t kEventNotCompliant = 1001;
inline constexpr std::uint32_t kEventNotChecked = 1002;
inline constexpr std::uint32_t kEventPolicyProblems = 1003;

// The most bytes of an event's details, well within the 31,839 characters Windows takes of an
// insertion string and what syslog relays of a message.
inline constexpr std::size_t kEventTextLimit = 16384;

// The message table's sentence for an ID above, without the insertion string that follows it;
// empty for any other.
std::string_view EventHeadline(std::uint32_t id);

// The event of a check's outcome.
platform::LogEvent EventOf(const CheckOutcome& outcome);

}  // namespace halvecote
