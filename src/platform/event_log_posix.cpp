#include <syslog.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/event_log.hpp"

namespace halvecote::platform {

namespace {

int SyslogPriority(EventLevel level) {
  switch (level) {
    case EventLevel::kInformation:
      return LOG_INFO;
    case EventLevel::kWarning:
      return LOG_WARNING;
    case EventLevel::kError:
      return LOG_ERR;
  }
  return LOG_ERR;
}

}  // namespace

std::string SyslogLine(const LogEvent& event) {
  std::string line = event.headline;
  for (std::size_t i = 0; i < event.lines.size(); ++i) {
    line.append(i == 0 ? " " : "; ").append(event.lines[i]);
  }
  return line;
}

std::optional<std::string> SystemEventLog::Write(const LogEvent& event) {
  // The ident is kept by the C library until closelog, so it is a literal.
  openlog("halvecote-check", LOG_PID, LOG_USER);
  syslog(SyslogPriority(event.level), "%s", SyslogLine(event).c_str());
  closelog();
  return std::nullopt;
}

}  // namespace halvecote::platform
