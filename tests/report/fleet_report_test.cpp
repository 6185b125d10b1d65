#include "report/fleet_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/fake_io.hpp"
#include "report/outcome_builder.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::OutcomeBuilder;

// The rows A, B, C ... of a machine's check, one letter a row: 'o' older, 'n' newer, 'c'
// compliant, 'i' ignored.
CheckOutcome Machine(const std::string& rows) {
  OutcomeBuilder builder;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name(1, static_cast<char>('A' + i));
    switch (rows[i]) {
      case 'o':
        builder.Row(name, ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers);
        break;
      case 'n':
        builder.Row(name, ValueType::kVer, "1.0", "2.0", RowState::kNewer, Reason::kHigherVersion);
        break;
      case 'i':
        builder.Row(name, ValueType::kStr, "On", "Off", RowState::kIgnored, Reason::kIgnoreFlag);
        break;
      default:
        builder.Row(name, ValueType::kStr, "On", "On", RowState::kCompliant);
    }
  }
  return builder.Build();
}

// A machine whose dump could not be read: its check was not made.
CheckOutcome Unchecked() {
  return OutcomeBuilder().File(InputKind::kStatus, FileState::kUnreadable, "gone").Build();
}

struct Count {
  std::string name;
  std::size_t older;
  std::size_t newer;
  bool operator==(const Count&) const = default;
};

std::vector<Count> Counts(const FleetSummary& summary) {
  std::vector<Count> counts;
  for (const FleetSummary::AttributeCount& count : summary.attributes()) {
    counts.push_back({std::string(count.name), count.older, count.newer});
  }
  return counts;
}

void PrintTo(const Count& count, std::ostream* os) {
  *os << count.name << ": " << count.older << " older, " << count.newer << " newer";
}

// A machine's heading shows its name and its dump's path as every message shows a name: plain
// ones as they are, and whatever a terminal could take for its own escaped.
TEST(WriteFleetHeading, ShowsTheNameAndPathAsMessagesDo) {
  struct Case {
    const char* label;
    std::string machine;
    std::string path;
    std::string heading;
  };
  const std::string backslash = platform::kIsWindows ? "\\" : "\\\\";
  const Case cases[] = {
      {"plain", "WS-0142", "site/WS-0142.txt", "== WS-0142: site/WS-0142.txt\n"},
      {"spaces and punctuation", "a b~", "d/a b~.txt", "== a b~: d/a b~.txt\n"},
      {"a backslash", "a\\b", "d\\a\\b.txt",
       "== a" + backslash + "b: d" + backslash + "a" + backslash + "b.txt\n"},
      {"controls", "a\tb\x1b", "d/a\nb.txt", "== a\\tb\\x1b: d/a\\nb.txt\n"},
      {"UTF-8, a C1 control and a stray byte", "caf\xc3\xa9\xc2\x85", "d/\xff.txt",
       "== caf\xc3\xa9\\xc2\\x85: d/\\xff.txt\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    MemoryOutput out;
    WriteFleetHeading(test.machine, test.path, out);
    EXPECT_EQ(out.Take(), test.heading);
  }
}

TEST(FleetSummary, CountsTheMachinesOfEachAttribute) {
  struct Case {
    const char* label;
    std::vector<std::string> machines;  // each machine's rows, as Machine takes them
    std::size_t unchecked;              // machines not checked after them
    std::vector<Count> counts;
  };
  const Case cases[] = {
      {"a compliant fleet", {"ccc", "cci"}, 0, {}},
      {"one attribute on one machine", {"ccc", "coc"}, 0, {{"B", 1, 0}}},
      {"the most older first, then the most newer",
       {"ooc", "coc", "cnn"},
       0,
       {{"B", 2, 1}, {"A", 1, 0}, {"C", 0, 1}}},
      {"a tie in definition order", {"cno", "onc"}, 0, {{"A", 1, 0}, {"C", 1, 0}, {"B", 0, 2}}},
      {"ignored rows and machines not checked count for nothing", {"io", "ic"}, 3, {{"B", 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FleetSummary summary;
    summary.SetAttributes(test::DefinedTable("A STR On 0\nB STR On 0\nC STR On 0\n"));
    for (const std::string& rows : c.machines) {
      summary.Add("WS", Machine(rows));
    }
    for (std::size_t i = 0; i < c.unchecked; ++i) {
      summary.Add("gone", Unchecked());
    }
    EXPECT_EQ(Counts(summary), c.counts);
  }
}

// A table's last row has a bit of its own, as its first has.
TEST(FleetSummary, CountsEveryRowOfAFullTable) {
  std::string definitions;
  std::string rows;
  for (int i = 0; i < kMaxAttributes; ++i) {
    definitions += std::string(1, static_cast<char>('A' + i)) + " STR On 0\n";
    rows += i == 0 || i == kMaxAttributes - 1 ? 'o' : 'c';
  }
  FleetSummary summary;
  summary.SetAttributes(test::DefinedTable(definitions));
  summary.Add("WS", Machine(rows));
  const std::string last(1, static_cast<char>('A' + kMaxAttributes - 1));
  EXPECT_EQ(Counts(summary), (std::vector<Count>{{"A", 1, 0}, {last, 1, 0}}));
}

// The machines kept are those a sort of the whole fleet would put first, whatever the order
// they come in, and no more than asked for.
TEST(FleetSummary, KeepsTheMachinesWithTheMostOlderRows) {
  struct Case {
    const char* label;
    std::size_t top;
    std::vector<int> older;  // each machine's older rows, in the order checked
  };
  std::vector<int> fleet;
  for (int i = 0; i < 20000; ++i) {
    fleet.push_back((i * 7919) % 13);
  }
  const Case cases[] = {
      {"none asked for", 0, {3, 1}},
      {"the most first", 2, {1, 3, 2}},
      {"a tie in the order checked", 2, {2, 2, 2}},
      {"fewer machines with older rows than asked for", 5, {0, 1, 0}},
      {"a later machine replacing the last kept", 1, {1, 2, 1, 3}},
      {"20,000 machines", 25, fleet},
      {"as many as the fleet", 1000, std::vector<int>(fleet.begin(), fleet.begin() + 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FleetSummary summary(c.top);
    for (std::size_t i = 0; i < c.older.size(); ++i) {
      summary.Add("WS-" + std::to_string(i), Machine(std::string(c.older[i], 'o') + "n"));
    }
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < c.older.size(); ++i) {
      if (c.older[i] > 0) {
        expected.push_back(i);
      }
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::size_t a, std::size_t b) { return c.older[a] > c.older[b]; });
    expected.resize(std::min(expected.size(), c.top));
    std::vector<std::size_t> kept;
    for (const FleetSummary::RankedMachine& machine : summary.top_machines()) {
      kept.push_back(machine.order);
      EXPECT_EQ(machine.machine, "WS-" + std::to_string(machine.order));
      EXPECT_EQ(machine.older, c.older[machine.order]);
      EXPECT_EQ(machine.newer, 1);
    }
    EXPECT_EQ(kept, expected);
  }
}

TEST(WriteFleetFailures, ListsTheAttributesThenTheTopMachines) {
  struct Case {
    const char* label;
    std::size_t top;
    std::vector<std::string> machines;
    std::string out;
  };
  const Case cases[] = {
      {"nothing fails", 3, {"cc"}, ""},
      {"attributes alone",
       0,
       {"oc", "on"},
       "by attribute:\n  A: 2 machines older, 0 newer\n  B: 0 machines older, 1 newer\n"},
      {"and the top machines",
       3,
       {"oc", "oo", "cn"},
       "by attribute:\n  A: 2 machines older, 0 newer\n  B: 1 machine older, 1 newer\n"
       "most older rows:\n  WS\\n2: 2 older, 0 newer\n  WS\\n1: 1 older, 0 newer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FleetSummary summary(c.top);
    summary.SetAttributes(test::DefinedTable("A STR On 0\nB STR On 0\n"));
    for (std::size_t i = 0; i < c.machines.size(); ++i) {
      // A name that could make a line of its own is shown as text.
      summary.Add("WS\n" + std::to_string(i + 1), Machine(c.machines[i]));
    }
    EXPECT_EQ(test::Written([&](TextOutput& out) { WriteFleetFailures(summary, out); }), c.out);
  }
}

}  // namespace
}  // namespace halvecote
