#include "fleet/machine_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace halvecote {
namespace {

// Each name's first dump is what every later dump of it is reported against, and the count
// goes on, however many names come between and however often the table has grown since.
TEST(MachineNames, NamesTheFirstDumpOfEachMachineGivenAgain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> dumps;  // machine, path
    std::vector<Sighting> sightings;
  };
  const Case cases[] = {
      {"one dump a machine", {{"a", "x/a.txt"}, {"b", "x/b.txt"}}, {{1, ""}, {1, ""}}},
      {"a machine three times",
       {{"a", "x/a.txt"}, {"b", "x/b.txt"}, {"a", "y/a.txt"}, {"a", "z/a.log"}},
       {{1, ""}, {1, ""}, {2, "x/a.txt"}, {3, "x/a.txt"}}},
      // The machine is the file name without its extension; "a.b" is not "a".
      {"names that differ only past a dot",
       {{"a.b", "x/a.b.txt"}, {"a", "x/a.txt"}, {"a.b", "y/a.b.txt"}},
       {{1, ""}, {1, ""}, {2, "x/a.b.txt"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MachineNames names;
    for (std::size_t i = 0; i < test.dumps.size(); ++i) {
      const Sighting sighting = names.Note(test.dumps[i].first, test.dumps[i].second);
      EXPECT_EQ(sighting.occurrence, test.sightings[i].occurrence) << i;
      EXPECT_EQ(sighting.first, test.sightings[i].first) << i;
    }
  }

  // Many names, every seventh dump one given before: enough for the table to split its runs
  // twice, with names given before each split met again after it.
  MachineNames names;
  std::map<std::string, std::pair<std::string, std::size_t>> expected;
  for (int i = 0; i < 160000; ++i) {
    const int n = i % 7 == 6 ? i / 3 : i;
    const std::string machine = "WS-" + std::to_string(n);
    const std::string path = "site" + std::to_string(i % 3) + "/" + machine + ".txt";
    auto [seen, first] = expected.try_emplace(machine, path, 0);
    ++seen->second.second;
    const Sighting sighting = names.Note(machine, path);
    ASSERT_EQ(sighting.occurrence, seen->second.second) << machine;
    ASSERT_EQ(sighting.first, first ? "" : seen->second.first) << machine;
  }
  EXPECT_EQ(names.error(), 0);
}

}  // namespace
}  // namespace halvecote
