#include "base/zone_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/local_time.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Changes = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A file the reader accepts whole, and the same with one thing wrong: each must be refused,
// so that the program asks the C library instead of reading the zone its own way.
TEST(ZoneRules, RefusesWhatItCannotReadAsTheCLibraryWould) {
  const std::string good = test::ZoneFile(3600, {{0, 7200}}, "EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(ZoneRules::FromZoneFile(good));
  const auto with_byte = [&good](std::size_t at, char byte) {
    std::string file = good;
    file[at] = byte;
    return file;
  };
  // The second header starts after the first (44 bytes) and its empty part.
  constexpr std::size_t kSecond = 44;
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"a header cut short", good.substr(0, 30)},
      {"no magic", with_byte(0, 'X')},
      {"version 1 alone", with_byte(4, '\0')},
      {"leap seconds", with_byte(kSecond + 20 + 4 * 2 + 3, '\x01')},
      {"a change of a type that is not there", with_byte(kSecond + 44 + 8, '\x05')},
      {"changes out of order", test::ZoneFile(0, {{100, 3600}, {50, 0}}, "UTC0")},
      {"a file cut short", good.substr(0, good.size() - 30)},
      {"no line feed before the rule",
       good.substr(0, good.size() - 24) + "X" + good.substr(good.size() - 23)},
      {"no line feed after the rule", good.substr(0, good.size() - 1)},
      {"summer time without its rule", test::ZoneFile(0, {{0, 0}}, "EST5EDT")},
      {"a name of two letters", test::ZoneFile(0, {{0, 0}}, "ES5")},
      {"an unclosed name", test::ZoneFile(0, {{0, 0}}, "<+05-5")},
      {"an offset of 25 hours", test::ZoneFile(0, {{0, 0}}, "EST25")},
      {"no offset", test::ZoneFile(0, {{0, 0}}, "EST")},
      {"month 13", test::ZoneFile(0, {{0, 0}}, "EST5EDT,M13.2.0,M11.1.0")},
      {"week 6", test::ZoneFile(0, {{0, 0}}, "EST5EDT,M3.6.0,M11.1.0")},
      {"weekday 7", test::ZoneFile(0, {{0, 0}}, "EST5EDT,M3.2.7,M11.1.0")},
      {"day J0", test::ZoneFile(0, {{0, 0}}, "EST5EDT,J0,J365")},
      {"day 366", test::ZoneFile(0, {{0, 0}}, "EST5EDT,366,0")},
      {"a time of 168 hours", test::ZoneFile(0, {{0, 0}}, "EST5EDT,M3.2.0/168,M11.1.0")},
      {"one day only", test::ZoneFile(0, {{0, 0}}, "EST5EDT,M3.2.0")},
      {"text after the rule", test::ZoneFile(0, {{0, 0}}, "UTC0x")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ZoneRules::FromZoneFile(c.file)) << c.what;
  }
  for (const char* rule : {"", "UTC0", "<+0545>-5:45", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
                           "AAA-3BBB-5:30:15,M1.1.0/0,J365/167"}) {
    EXPECT_TRUE(ZoneRules::FromZoneFile(test::ZoneFile(0, {{0, 0}}, rule))) << rule;
  }
}

// Before the first change the first offset holds, between changes each one's, and after the
// last with no rule the last's.
TEST(ZoneRules, GivesEachChangesOffsetAndTheNextChange) {
  const Changes changes = {{1000, 3600}, {2000, 3600}, {3000, -1800}};
  const std::optional<ZoneRules> rules = ZoneRules::FromZoneFile(test::ZoneFile(0, changes));
  ASSERT_TRUE(rules);
  const std::pair<std::int64_t, std::int64_t> offsets[] = {
      {0, 0}, {999, 0}, {1000, 3600}, {2500, 3600}, {2999, 3600}, {3000, -1800}, {1 << 30, -1800}};
  for (const auto& [moment, offset] : offsets) {
    EXPECT_EQ(rules->OffsetAt(moment), offset) << "at " << moment;
  }
  // A change that keeps the offset (another name, say) is no change.
  const std::optional<ZoneRules::Change> first = rules->NextChange(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->moment, 1000);
  const std::optional<ZoneRules::Change> second = rules->NextChange(1000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->moment, 3000);
  EXPECT_EQ(second->offset, -1800);
  EXPECT_FALSE(rules->NextChange(3000));
}

// The offset at a moment, as the C library has it for the zone that TZ names.
std::int64_t LibraryOffset(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_gmtoff;
}

// The C library's changes from `from` to `to`: a look every `step` seconds, and a bisection
// down to the second wherever two looks differ.
Changes LibraryChanges(std::int64_t from, std::int64_t to, std::int64_t step) {
  Changes changes;
  std::int64_t at = from;
  std::int64_t offset = LibraryOffset(at);
  while (at < to) {
    const std::int64_t next = std::min(at + step, to);
    std::int64_t next_offset = LibraryOffset(next);
    std::int64_t low = at;
    std::int64_t low_offset = offset;
    // Every change between two looks, in order.
    while (low_offset != next_offset) {
      std::int64_t high = next;
      while (high > low + 1) {
        const std::int64_t middle = low + (high - low) / 2;
        if (LibraryOffset(middle) == low_offset) {
          low = middle;
        } else {
          high = middle;
        }
      }
      low = high;
      low_offset = LibraryOffset(high);
      changes.emplace_back(high, low_offset);
    }
    at = next;
    offset = next_offset;
  }
  return changes;
}

// The zone's changes from `from` to `to` by NextChange.
Changes RuleChanges(const ZoneRules& rules, std::int64_t from, std::int64_t to) {
  Changes changes;
  for (std::optional<ZoneRules::Change> next = rules.NextChange(from); next && next->moment <= to;
       next = rules.NextChange(next->moment)) {
    changes.emplace_back(next->moment, next->offset);
  }
  return changes;
}

// The rule of a zone file's last line, read as the C library reads the same rule in TZ: the
// zone files of today's zones hold rules like these, and the odd ones (a time past midnight
// or before it, days counted in two ways, summer time all year) are the ones to get wrong.
TEST(ZoneRules, ReadsTheYearRuleAsTheCLibraryReadsItInTz) {
  constexpr std::int64_t kFrom = 0;
  constexpr std::int64_t kTo = 2524608000;  // 2050-01-01
  const char* const rules[] = {
      "EST5EDT,M3.2.0,M11.1.0",
      "IST-1GMT0,M10.5.0,M3.5.0/1",  // summer time below standard time
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
      "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
      "EET-2EEST,M3.4.4/50,M10.4.4/50",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
      "AAA3BBB,J60/1,J300",
      "AAA3BBB,59,299/-3",
      "EST5EDT,0/0,J365/25",
      "AAA-3BBB-5:30:15,M1.1.0/0,M12.5.6/167",
      "UTC0",
      "<+0545>-5:45",
  };
  for (const char* rule : rules) {
    SCOPED_TRACE(rule);
    const std::optional<ZoneRules> zone =
        ZoneRules::FromZoneFile(test::ZoneFile(12345, {{kFrom, 0}}, rule));
    ASSERT_TRUE(zone);
    const test::ScopedTimeZone time_zone(rule);
    EXPECT_EQ(zone->OffsetAt(kFrom), LibraryOffset(kFrom));
    EXPECT_EQ(RuleChanges(*zone, kFrom, kTo), LibraryChanges(kFrom, kTo, 6 * 3600));
  }
}

}  // namespace
}  // namespace halvecote
