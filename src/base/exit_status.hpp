// The program's exit statuses beyond the count of listed rows (0 to 63), as the sysexits
// convention numbers them. A check whose definition or status file could not be read, or whose
// status file was stale, did not run, and must not look like a machine with nothing to report;
// neither may a report that never arrived.
#pragma once

namespace halvecote {

inline constexpr int kExitUsage = 64;
inline constexpr int kExitDataError = 65;
inline constexpr int kExitInputUnreadable = 66;
inline constexpr int kExitSystemError = 71;   // memory ran out
inline constexpr int kExitCannotCreate = 73;  // --output through a link it may not follow
inline constexpr int kExitOutputFailed = 74;

}  // namespace halvecote
