// The system's log of events, where administrators look first for what a scheduled run found:
// on Windows the Application event log, elsewhere syslog. One definition per platform,
// event_log_windows.cpp and event_log_posix.cpp, of which the build compiles one; what an
// event says is decided above, from the check's outcome (report/event_report.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvecote::platform {

// The event types Windows knows and syslog's priorities match: informational, warning, error.
enum class EventLevel { kInformation, kWarning, kError };

struct LogEvent {
  EventLevel level = EventLevel::kInformation;
  // The event ID, which names the message of the program's message table.
  std::uint32_t id = 0;
  // The message table's sentence for `id`, which Event Viewer shows from the program itself;
  // syslog, which has no message table, is given it in the line.
  std::string headline;
  // The event's details, a line each, without line ends: on Windows the one insertion string,
  // the lines separated by CR LF.
  std::vector<std::string> lines;
};

class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  virtual ~EventLog() = default;

  // Writes `event`; nothing, or the reason it could not be written, in the system's words.
  virtual std::optional<std::string> Write(const LogEvent& event) = 0;
};

// The system's log. On Windows: the Application log, through ReportEventW under the source
// "halvecote-check", whose messages the MSI registers (the program's own message table). Off
// Windows: syslog(3), facility LOG_USER, ident "halvecote-check" with the process id, where
// the journal keeps it too; syslog says nothing of a message it could not deliver, so Write
// never fails there. Nothing is opened before the first Write.
class SystemEventLog final : public EventLog {
 public:
  std::optional<std::string> Write(const LogEvent& event) override;
};

// The one line syslog is given for `event`: "<headline> <line>; <line>; ...". Syslog keeps a
// message a line, so the details follow the headline on it.
std::string SyslogLine(const LogEvent& event);

}  // namespace halvecote::platform
