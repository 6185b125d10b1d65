#include "input/message_log.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_io.hpp"

namespace halvecote {
namespace {

constexpr char kPrefix[] = "Unknown Record: ";

// The messages of these names, without line ends, as the log keeps them.
std::vector<std::string> Kept(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  lines.reserve(names.size());
  for (const std::string& name : names) {
    lines.push_back(kPrefix + name);
  }
  return lines;
}

// The same messages as text mode prints them, a line each.
std::string Printed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& line : Kept(names)) {
    text.append(line).append("\n");
  }
  return text;
}

// A reading's messages are held back from the echo until it is known to stand: committed, they
// go out in their turn; rolled back, they are forgotten, kept lines and omitted count alike.
// Held text beyond 64 KiB goes out at once, and then can no longer be taken back from the echo.
// Kept lines stop at 4 MiB of text, the echo goes on.
TEST(MessageLog, HoldsAReadingsMessagesUntilItStands) {
  // Two names whose messages, held together, come to more than 64 KiB.
  const std::string big_a(std::size_t{33} * 1024, 'a');
  const std::string big_b(std::size_t{33} * 1024, 'b');
  // Names whose messages are 2 MiB each: two of them fill the kept text's 4 MiB.
  const std::string half_a((std::size_t{2} << 20) - std::string_view(kPrefix).size(), 'a');
  const std::string half_b((std::size_t{2} << 20) - std::string_view(kPrefix).size(), 'b');
  struct Case {
    const char* label;
    std::size_t keep;
    bool echo;
    std::vector<std::string> before;  // written before Hold
    std::vector<std::string> held;    // written after Hold
    bool commit;                      // else rolled back
    std::vector<std::string> after;   // written after Commit or Rollback
    std::vector<std::string> echoed_while_held;
    std::vector<std::string> echoed;
    std::vector<std::string> lines;
    std::size_t omitted;
  };
  const Case cases[] = {
      {"committed messages go out in their turn",
       MessageLog::kKeepAll,
       true,
       {"a"},
       {"b", "c"},
       true,
       {"d"},
       {"a"},
       {"a", "b", "c", "d"},
       {"a", "b", "c", "d"},
       0},
      {"rolled back messages are forgotten",
       MessageLog::kKeepAll,
       true,
       {"a"},
       {"b", "c"},
       false,
       {"d"},
       {"a"},
       {"a", "d"},
       {"a", "d"},
       0},
      {"without an echo a rollback still forgets the kept messages",
       MessageLog::kKeepAll,
       false,
       {"a"},
       {"b", "c"},
       false,
       {"d"},
       {},
       {},
       {"a", "d"},
       0},
      {"the first messages are kept and the rest counted, all echoed",
       2,
       true,
       {"a", "b", "c"},
       {},
       true,
       {"d"},
       {"a", "b", "c"},
       {"a", "b", "c", "d"},
       {"a", "b"},
       2},
      {"committed messages past the limit are counted",
       2,
       true,
       {"a"},
       {"b", "c", "e"},
       true,
       {"d"},
       {"a"},
       {"a", "b", "c", "e", "d"},
       {"a", "b"},
       3},
      {"a rollback restores the count of omitted messages",
       2,
       true,
       {"a"},
       {"b", "c", "e"},
       false,
       {"d"},
       {"a"},
       {"a", "d"},
       {"a", "d"},
       0},
      {"more than 64 KiB held goes out at once, and the rest as it comes",
       MessageLog::kKeepAll,
       true,
       {"a"},
       {big_a, big_b, "c"},
       true,
       {"d"},
       {"a", big_a, big_b, "c"},
       {"a", big_a, big_b, "c", "d"},
       {"a", big_a, big_b, "c", "d"},
       0},
      {"messages that went out early stay out when rolled back, but are forgotten",
       MessageLog::kKeepAll,
       true,
       {"a"},
       {big_a, big_b, "c"},
       false,
       {"d"},
       {"a", big_a, big_b, "c"},
       {"a", big_a, big_b, "c", "d"},
       {"a", "d"},
       0},
      {"messages up to 4 MiB of text are kept",
       MessageLog::kKeepAll,
       true,
       {half_a, half_b},
       {},
       true,
       {"c"},
       {half_a, half_b},
       {half_a, half_b, "c"},
       {half_a, half_b},
       1},
      {"one byte more and no more are kept, however short, but all are echoed",
       MessageLog::kKeepAll,
       true,
       {half_a, half_b + "x", "c"},
       {},
       true,
       {"d"},
       {half_a, half_b + "x", "c"},
       {half_a, half_b + "x", "c", "d"},
       {half_a},
       3},
      {"a rollback gives back the room of the text it forgets",
       MessageLog::kKeepAll,
       true,
       {half_a},
       {half_b + "x", "c"},
       false,
       {half_b},
       {half_a, half_b + "x", "c"},
       {half_a, half_b + "x", "c", half_b},
       {half_a, half_b},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::StringOutput echo;
    MessageLog log(c.keep, c.echo ? &echo : nullptr);
    for (const std::string& name : c.before) {
      log.WriteLine(kPrefix, name);
    }
    log.Hold();
    for (const std::string& name : c.held) {
      log.WriteLine(kPrefix, name);
    }
    EXPECT_TRUE(echo.text() == Printed(c.echoed_while_held));
    if (c.commit) {
      log.Commit();
    } else {
      log.Rollback();
    }
    for (const std::string& name : c.after) {
      log.WriteLine(kPrefix, name);
    }
    EXPECT_TRUE(echo.text() == Printed(c.echoed));
    EXPECT_TRUE(log.lines() == Kept(c.lines));
    EXPECT_EQ(log.omitted(), c.omitted);
  }
}

}  // namespace
}  // namespace halvecote
