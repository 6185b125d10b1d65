// FromLocalTime in every zone of the zone database, around every change of offset from 1970
// to 2037, against a model that searches nothing: it tries each offset that the zone has shown
// and lets localtime_r say which of them give the local time back; both through the C library
// and through the zone's file read into its changes, as the program reads the machine's zone.
// And each zone file's changes up to 2100, its rule for the years after its last change
// included, against the C library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/local_time.hpp"
#include "base/zone_rules.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

constexpr char kZoneFolder[] = "/usr/share/zoneinfo";
// The changes tested: from 1970-01-01 to 2038-01-01, 00:00:00 UTC.
constexpr std::int64_t kChangesFrom = 0;
constexpr std::int64_t kChangesTo = 2145916800;
// The scan reaches two days further, past every moment that can show a local time tested.
constexpr std::int64_t kScanTo = kChangesTo + 2 * 86400;
// The scan looks at the zone every four days and bisects where two looks differ. Between two
// looks with one offset it sees no change, which is right as long as no zone leaves an offset
// and is back to it within four days; since 1970 that has taken a zone a week at the least.
constexpr std::int64_t kScanStep = 4 * 86400;

// The offset from UTC at a moment, as the C library has it.
std::int64_t Offset(std::int64_t moment) {
  const auto seconds = static_cast<std::time_t>(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_gmtoff;
}

struct Change {
  std::int64_t moment;  // the first second of the new offset
  std::int64_t before;
  std::int64_t after;
};

struct Zone {
  std::set<std::int64_t> offsets;  // every offset in force between 1970 and the scan's end
  std::vector<Change> changes;     // in order
};

// The changes between two moments whose offsets are known, in order.
void Bisect(std::int64_t from, std::int64_t from_offset, std::int64_t to, std::int64_t to_offset,
            std::vector<Change>& changes) {
  if (from_offset == to_offset) {
    return;
  }
  if (to == from + 1) {
    changes.push_back({to, from_offset, to_offset});
    return;
  }
  const std::int64_t middle = from + (to - from) / 2;
  const std::int64_t middle_offset = Offset(middle);
  Bisect(from, from_offset, middle, middle_offset, changes);
  Bisect(middle, middle_offset, to, to_offset, changes);
}

// The zone that TZ names, from 1970 to the scan's end.
Zone ScanZone() {
  Zone zone;
  std::int64_t at = kEarliestMoment;
  std::int64_t offset = Offset(at);
  zone.offsets.insert(offset);
  while (at < kScanTo) {
    const std::int64_t next = std::min(at + kScanStep, kScanTo);
    const std::int64_t next_offset = Offset(next);
    Bisect(at, offset, next, next_offset, zone.changes);
    at = next;
    offset = next_offset;
  }
  for (const Change& change : zone.changes) {
    zone.offsets.insert(change.after);
  }
  return zone;
}

// The zone file under the zone folder, read into its changes.
std::optional<ZoneRules> RulesOf(const std::string& name) {
  std::ifstream file(std::string(kZoneFolder) + "/" + name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ZoneRules::FromZoneFile(bytes);
}

bool InRange(std::int64_t moment) { return moment >= kEarliestMoment && moment <= kLatestMoment; }

// The moment of a local time (its fields read as UTC) by the rule itself: the first instant
// that shows it, found by trying every offset of the zone; else, when the clocks skipped it,
// the offset from before the first change that skipped it.
std::optional<std::int64_t> Model(std::int64_t local, const Zone& zone) {
  std::optional<std::int64_t> first;
  for (const std::int64_t offset : zone.offsets) {
    const std::int64_t moment = local - offset;
    if (InRange(moment) && Offset(moment) == offset && (!first || moment < *first)) {
      first = moment;
    }
  }
  if (first) {
    return first;
  }
  for (const Change& change : zone.changes) {
    if (local >= change.moment + change.before && local < change.moment + change.after) {
      const std::int64_t moment = local - change.before;
      return InRange(moment) ? std::optional<std::int64_t>(moment) : std::nullopt;
    }
  }
  return std::nullopt;
}

// The zone files under the zone folder by their names, without the posix/ and right/ copies
// and without links, whose rules are tested under the name of the file they lead to.
std::vector<std::string> ZoneNames() {
  std::vector<std::string> names;
  const std::filesystem::path folder(kZoneFolder);
  for (auto entry = std::filesystem::recursive_directory_iterator(folder);
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    const std::string name = entry->path().lexically_relative(folder).string();
    if (entry->is_directory() && (name == "posix" || name == "right")) {
      entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_symlink() || !entry->is_regular_file()) {
      continue;
    }
    std::ifstream file(entry->path(), std::ios::binary);
    char magic[4] = {};
    if (file.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "TZif") {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A moment's fields as "YYYY-MM-DD hh:mm:ss", or "nothing".
std::string Text(std::optional<std::int64_t> seconds) {
  if (!seconds) {
    return "nothing";
  }
  std::string text = FormatRfc3339Utc(*seconds);
  text.pop_back();  // the Z
  text[10] = ' ';
  return text;
}

TEST(FromLocalTime, AgreesWithEveryOffsetTriedAroundEveryChangeOfEveryZone) {
  ASSERT_TRUE(std::filesystem::is_directory(kZoneFolder)) << "install tzdata";
  const std::vector<std::string> names = ZoneNames();
  ASSERT_FALSE(names.empty()) << "no zone files in " << kZoneFolder;
  const TimeZone system_zone = platform::SystemTimeZone();
  std::int64_t changes_tested = 0;
  std::int64_t times_tested = 0;
  for (const std::string& name : names) {
    const test::ScopedTimeZone time_zone((std::string(kZoneFolder) + "/" + name).c_str());
    const std::optional<ZoneRules> rules = RulesOf(name);
    ASSERT_TRUE(rules) << name << ": its zone file is refused";
    const TimeZone file_zone(std::make_shared<const ZoneRules>(*rules));
    const Zone zone = ScanZone();
    int failures = 0;
    for (const Change& change : zone.changes) {
      if (change.moment < kChangesFrom || change.moment >= kChangesTo) {
        continue;
      }
      ++changes_tested;
      // The span of local times that the clocks skip or pass twice, and its edges.
      const std::int64_t low = change.moment + std::min(change.before, change.after);
      const std::int64_t high = change.moment + std::max(change.before, change.after);
      for (const std::int64_t local : {low - 1, low, low + (high - low) / 2, high - 1, high}) {
        ++times_tested;
        const std::optional<std::int64_t> read = FromLocalTime(UtcFields(local), system_zone);
        const std::optional<std::int64_t> read_from_file =
            FromLocalTime(UtcFields(local), file_zone);
        const std::optional<std::int64_t> expected = Model(local, zone);
        if (read != expected && ++failures <= 5) {
          ADD_FAILURE() << name << ", local time " << Text(local) << ": read as " << Text(read)
                        << " UTC, expected " << Text(expected) << " UTC";
        }
        if (read_from_file != expected && ++failures <= 5) {
          ADD_FAILURE() << name << ", local time " << Text(local) << ": read from the file as "
                        << Text(read_from_file) << " UTC, expected " << Text(expected) << " UTC";
        }
      }
    }
    if (failures > 5) {
      ADD_FAILURE() << name << ": " << failures - 5 << " more local times read wrong";
    }
  }
  // Without changes the zone files were not read, and nothing was tested.
  EXPECT_GT(changes_tested, 0);
  RecordProperty("zones", static_cast<int>(names.size()));
  RecordProperty("changes", static_cast<int>(changes_tested));
  RecordProperty("local_times", static_cast<int>(times_tested));
}

TEST(ZoneRules, AgreeWithTheCLibraryOnEveryChangeOfEveryZoneUntil2100) {
  ASSERT_TRUE(std::filesystem::is_directory(kZoneFolder)) << "install tzdata";
  constexpr std::int64_t kUntil = 4102444800;  // 2100-01-01
  const std::vector<std::string> names = ZoneNames();
  ASSERT_FALSE(names.empty()) << "no zone files in " << kZoneFolder;
  for (const std::string& name : names) {
    const test::ScopedTimeZone time_zone((std::string(kZoneFolder) + "/" + name).c_str());
    const std::optional<ZoneRules> rules = RulesOf(name);
    ASSERT_TRUE(rules) << name << ": its zone file is refused";
    std::vector<Change> expected;
    std::int64_t at = kEarliestMoment;
    std::int64_t offset = Offset(at);
    ASSERT_EQ(rules->OffsetAt(at), offset) << name << " at the epoch";
    while (at < kUntil) {
      const std::int64_t next = std::min(at + kScanStep, kUntil);
      const std::int64_t next_offset = Offset(next);
      Bisect(at, offset, next, next_offset, expected);
      at = next;
      offset = next_offset;
    }
    std::size_t index = 0;
    for (std::optional<ZoneRules::Change> change = rules->NextChange(kEarliestMoment);
         change && change->moment <= kUntil; change = rules->NextChange(change->moment)) {
      ASSERT_LT(index, expected.size())
          << name << ": a change at " << Text(change->moment) << " that the C library lacks";
      ASSERT_EQ(change->moment, expected[index].moment)
          << name << ": change " << index << " at " << Text(change->moment) << ", expected "
          << Text(expected[index].moment);
      ASSERT_EQ(change->offset, expected[index].after) << name << " at " << Text(change->moment);
      ++index;
    }
    ASSERT_EQ(index, expected.size()) << name << ": changes that the file's rules lack";
  }
}

}  // namespace
}  // namespace halvecote
