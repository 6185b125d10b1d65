#include "platform/event_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvecote::platform {
namespace {

// Syslog keeps a message a line: the details follow the headline on it, so that a filter on
// the headline finds the event and the same line says why.
TEST(SyslogLine, PutsTheDetailsAfterTheHeadlineOnOneLine) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::string line;
  };
  const Case cases[] = {
      {"no details", {}, "Headline."},
      {"one line",
       {"0 older, 0 newer of 2 checked in s.txt"},
       "Headline. 0 older, 0 newer of 2 checked in s.txt"},
      {"lines, each after the one before",
       {"1 older, 0 newer of 1 checked in s.txt", "Mode: desired On, actual Off (differs)"},
       "Headline. 1 older, 0 newer of 1 checked in s.txt; Mode: desired On, actual Off (differs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogEvent event;
    event.level = EventLevel::kWarning;
    event.id = 1001;
    event.headline = "Headline.";
    event.lines = c.lines;
    EXPECT_EQ(SyslogLine(event), c.line);
  }
}

}  // namespace
}  // namespace halvecote::platform
