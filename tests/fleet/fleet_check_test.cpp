#include "fleet/fleet_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::FakeDisk;
using test::FakeFile;

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC
// The clock when a dump's check starts, with a fine part as on most file systems.
constexpr std::int64_t kStart = kNow * 1000 * kMs + 250 * kMs;

// A clock that moves only when the fleet pauses on it, or not even then (`stands_still`), as
// a clock fixed for a test; it counts the pauses. The workers read it at once.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(bool stands_still = false) : stands_still_(stands_still) {}

  std::int64_t NowNanoseconds() override { return now_; }
  void Pause(std::int64_t nanoseconds) override {
    if (!stands_still_) {
      now_ += nanoseconds;
    }
    ++pauses_;
  }
  int pauses() const { return pauses_; }

 private:
  bool stands_still_;
  std::atomic<std::int64_t> now_ = kStart;
  std::atomic<int> pauses_ = 0;
};

// A dump written 10 ms before its check starts: a check of many dumps sets it aside.
FakeFile Fresh(std::string text) {
  FakeFile file{std::move(text)};
  file.status =
      platform::FileStatus{static_cast<std::int64_t>(file.text.size()), kStart - 10 * kMs, true};
  return file;
}

// Starts no thread at all, as a system out of threads would.
std::thread NoThread(const std::function<void()>& /*body*/) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

struct FleetResult {
  std::string out;
  std::string err;
  int status = -1;
};

// A fleet check over `disk` of the dumps `paths` and, when the disk holds one, the list
// "list".
FleetResult RunOn(FakeDisk& disk, const std::vector<std::string>& paths, OutputFormat format,
                  unsigned workers, const ThreadStarter& start_thread = StartThread,
                  const FolderRules& rules = {},
                  std::optional<std::size_t> expected_machines = std::nullopt,
                  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(),
                  FileOpener open = nullptr) {
  FleetSettings settings;
  settings.expected_machines = expected_machines;
  settings.policy = {"refs", "defs", ""};
  settings.now = kNow;
  settings.workers = workers;
  settings.start_thread = start_thread;
  settings.open = open ? std::move(open) : disk.Opener();
  settings.clock = std::move(clock);
  std::unique_ptr<ByteSource> list;
  if (disk.files.count("list") != 0) {
    list = disk.Opener()("list");
  }
  DumpList dumps(paths, std::move(list), false, rules, disk.Lister());
  test::StringOutput out;
  test::StringOutput err;
  FleetResult result;
  const std::unique_ptr<OutputForm> form = MakeOutputForm(format);
  result.status = RunFleet(dumps, settings, *form, out, err);
  result.out = out.text();
  result.err = err.text();
  return result;
}

// The machines of a text or JSON result, in the order written.
std::vector<std::string> MachinesShown(const std::string& out, OutputFormat format) {
  std::vector<std::string> machines;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (format == OutputFormat::kJson) {
      machines.push_back(nlohmann::json::parse(line).at("machine"));
    } else if (line.starts_with("== ")) {
      machines.push_back(line.substr(3, line.find(':') - 3));
    }
  }
  return machines;
}

constexpr char kOff[] = "Mode      : Off\n";  // not compliant
constexpr char kOn[] = "Mode      : On\n";    // compliant

FakeDisk PolicyDisk() {
  FakeDisk disk;
  disk.files["refs"] = {"EngineVersion 1.0\n"};
  disk.files["defs"] = {"Mode STR On 0\n"};
  return disk;
}

TEST(RunFleet, WritesFreshDumpsInTheirPlaceAndGoesOnPastABrokenList) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, FakeFile>> files;
    std::vector<std::string> paths;
    OutputFormat format;
    std::vector<std::string> machines;  // in the order written
    std::string err;
    int status;
  };
  const std::string kBrokenList = "halvecote-check: list of dumps: Input/output error\n";
  const Case cases[] = {
      {"fresh dumps are looked at again last and written in their place",
       {{"d/a", Fresh(kOff)}, {"d/b", {kOff}}, {"d/c", Fresh(kOff)}, {"d/e", {kOff}}},
       {"d/a", "d/b", "d/c", "d/e"},
       OutputFormat::kText,
       {"a", "b", "c", "e"},
       "",
       1},
      {"fresh dumps in JSON",
       {{"d/a", Fresh(kOn)}, {"d/b", {kOn}}, {"d/c", Fresh(kOff)}, {"d/e", {kOn}}},
       {"d/a", "d/b", "d/c", "d/e"},
       OutputFormat::kJson,
       {"a", "b", "c", "e"},
       "",
       1},
      {"only fresh dumps",
       {{"d/a", Fresh(kOff)}, {"d/b", Fresh(kOff)}},
       {"d/a", "d/b"},
       OutputFormat::kText,
       {"a", "b"},
       "",
       1},
      {"a dump that is missing is named where its turn comes",
       {{"d/b", {kOn}}},
       {"d/a", "d/b"},
       OutputFormat::kText,
       {"a"},
       "halvecote-check: d/a: No such file or directory\n",
       66},
      // The list breaks off after its first path.
      {"a broken list's first paths are checked, and it is no all-clear",
       {{"d/a", {kOn}}, {"d/b", {kOn}}, {"d/c", {kOn}}, {"list", {"d/b\nd/c\n", 4}}},
       {"d/a"},
       OutputFormat::kJson,
       {"a", "b"},
       kBrokenList,
       66},
      {"a broken list before the fresh dumps are checked",
       {{"d/a", Fresh(kOff)}, {"d/b", {kOff}}, {"d/c", {kOff}}, {"list", {"d/b\nd/c\n", 4}}},
       {"d/a"},
       OutputFormat::kText,
       {"a", "b"},
       kBrokenList,
       1},
      {"a broken list in the plugin form",
       {{"d/a", {kOn}}, {"list", {"d/b\n", 2}}},
       {"d/a"},
       OutputFormat::kNagios,
       {},
       kBrokenList,
       3},
  };
  for (const Case& test : cases) {
    for (const unsigned workers : {1U, 4U}) {
      SCOPED_TRACE(std::string(test.name) + ", workers " + std::to_string(workers));
      FakeDisk disk = PolicyDisk();
      for (const auto& [path, file] : test.files) {
        disk.files[path] = file;
      }
      const FleetResult result = RunOn(disk, test.paths, test.format, workers);
      if (test.format != OutputFormat::kNagios) {
        EXPECT_EQ(MachinesShown(result.out, test.format), test.machines) << result.out;
      }
      EXPECT_EQ(result.err, test.err);
      EXPECT_EQ(result.status, test.status);
    }
  }
}

// A dump last written `seconds_ago` before the fleet starts, its time as a file system that
// keeps whole seconds stamps it.
FakeFile WholeSeconds(std::string text, std::int64_t seconds_ago) {
  FakeFile file{std::move(text)};
  const std::int64_t written = kStart - seconds_ago * 1000 * kMs;
  file.status = platform::FileStatus{static_cast<std::int64_t>(file.text.size()),
                                     written - written % (1000 * kMs), true};
  return file;
}

// An hour old, with a fine time.
FakeFile Old(std::string text) {
  FakeFile file{std::move(text)};
  file.status = platform::FileStatus{static_cast<std::int64_t>(file.text.size()),
                                     kStart - 3600 * 1000 * kMs + 7 * kMs, true};
  return file;
}

// A dump read through another source, counting the bytes read of it.
class CountedSource final : public ByteSource {
 public:
  CountedSource(std::unique_ptr<ByteSource> in, std::atomic<std::size_t>& bytes)
      : in_(std::move(in)), bytes_(bytes) {}

  bool is_open() const override { return in_->is_open(); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = in_->Read(buffer, size);
    bytes_ += got;
    if (in_->error() != 0) {
      set_error(in_->error());
    }
    return got;
  }
  platform::WriteHold HeldForWriting() override { return in_->HeldForWriting(); }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return in_->Status(); }

  std::unique_ptr<ByteSource> in_;
  std::atomic<std::size_t>& bytes_;
};

// The dumps that would each be waited for are waited for once, all together, whatever makes
// them wait; the files of a user the check may not ask about writers (whole-second times, the
// system telling nothing) are read twice, no more; and every result stands in its place.
TEST(RunFleet, WaitsOnceForAllTheDumpsItSetsAside) {
  struct Case {
    const char* name;
    // The dump at each place, of `size`.
    std::function<FakeFile(int)> dump;
    int size;
    int pauses;
    int most_readings;                      // of any one dump: the bytes read of it, in its sizes
    std::function<const char*(int)> state;  // each dump's, in JSON
    bool clock_stands_still = false;
  };
  const Case cases[] = {
      {"whole-second dumps of another user's, a tenth of them empty",
       [](int i) { return WholeSeconds(i % 10 == 3 ? "" : kOff, 3600); }, 60, 1, 2,
       [](int i) { return i % 10 == 3 ? "empty" : "read"; }},
      {"fresh and empty dumps among old ones",
       [](int i) { return i % 7 == 1   ? Fresh(kOn)
                          : i % 7 == 4 ? Old("")
                                       : Old(kOff); }, 60, 1, 1,
       [](int i) { return i % 7 == 4 ? "empty" : "read"; }},
      {"dumps stamped a second ahead of the clock",
       [](int i) { return WholeSeconds(i % 2 == 0 ? kOn : kOff, -1); }, 20, 1, 2,
       [](int) { return "read"; }},
      {"every dump old and read at once", [](int) { return Old(kOn); }, 30, 0, 1,
       [](int) { return "read"; }},
      // The fleet's time still runs out with its pauses, as a single check's wait does.
      {"fresh and empty dumps, on a clock that stands still",
       [](int i) { return i % 3 == 1   ? Fresh(kOn)
                          : i % 3 == 2 ? Old("")
                                       : Old(kOff); }, 30, 1, 1,
       [](int i) { return i % 3 == 2 ? "empty" : "read"; }, true},
      {"whole-second dumps, on a clock that stands still",
       [](int i) { return WholeSeconds(i % 4 == 0 ? "" : kOn, 3600); }, 30, 1, 2,
       [](int i) { return i % 4 == 0 ? "empty" : "read"; }, true},
  };
  for (const Case& test : cases) {
    for (const unsigned workers : {1U, 4U}) {
      SCOPED_TRACE(std::string(test.name) + ", workers " + std::to_string(workers));
      FakeDisk disk = PolicyDisk();
      std::vector<std::string> paths;
      for (int i = 0; i < test.size; ++i) {
        paths.push_back("d/WS-" + std::to_string(100 + i) + ".txt");
        disk.files[paths.back()] = test.dump(i);
      }
      std::map<std::string, std::atomic<std::size_t>> bytes_read;
      for (const std::string& path : paths) {
        bytes_read[path] = 0;
      }
      const FileOpener counted =
          [&, open = disk.Opener()](const std::string& path) -> std::unique_ptr<ByteSource> {
        const auto found = bytes_read.find(path);
        if (found == bytes_read.end()) {
          return open(path);
        }
        return std::make_unique<CountedSource>(open(path), found->second);
      };
      const auto clock = std::make_shared<FakeClock>(test.clock_stands_still);
      const FleetResult result = RunOn(disk, paths, OutputFormat::kJson, workers, StartThread, {},
                                       std::nullopt, clock, counted);
      EXPECT_EQ(clock->pauses(), test.pauses);
      std::istringstream lines(result.out);
      int i = 0;
      for (std::string line; std::getline(lines, line); ++i) {
        const nlohmann::json record = nlohmann::json::parse(line);
        ASSERT_LT(i, test.size);
        EXPECT_EQ(record.at("machine"), "WS-" + std::to_string(100 + i));
        EXPECT_EQ(record.at("files").at("status").at("state"), test.state(i)) << line;
        const std::string& path = paths[static_cast<std::size_t>(i)];
        EXPECT_LE(bytes_read.at(path), test.most_readings * disk.files.at(path).text.size())
            << line;
      }
      EXPECT_EQ(i, test.size);
    }
  }
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// However many workers check the fleet, and whether or not the system gives it the threads
// and the scratch files it asks for, the result is the one a single worker gives.
TEST(RunFleet, GivesTheSameResultOnWhateverItRunsOn) {
  FakeDisk disk = PolicyDisk();
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    const std::string path = "d/WS-" + std::to_string(i) + ".txt";
    paths.push_back(path);
    switch (i % 5) {
      case 0:
        disk.files[path] = {kOn};
        break;
      case 1:
        disk.files[path] = {kOff};
        break;
      case 2:
        disk.files[path] = Fresh(i % 2 == 0 ? kOn : kOff);
        break;
      case 3:
        disk.files[path] = {"Mode      : Of", 6};  // breaks off
        break;
      case 4:
        break;  // missing
    }
  }
  struct Case {
    const char* name;
    unsigned workers;
    ThreadStarter start_thread;
    std::string note;  // on standard error, first
    bool no_scratch_files = false;
  };
  const Case cases[] = {
      {"four workers", 4, StartThread, ""},
      {"as many as the CPUs the process may use", 0, StartThread, ""},
      {"more workers than dumps", 64, StartThread, ""},
      {"no thread to be had", 4, NoThread,
       "halvecote-check: worker thread 2 of 4: Resource temporarily unavailable\n"},
      {"no scratch file to be had", 4, StartThread, "", true},
  };
  for (const OutputFormat format : {OutputFormat::kText, OutputFormat::kJson, OutputFormat::kNagios,
                                    OutputFormat::kPrometheus}) {
    const FleetResult alone = RunOn(disk, paths, format, 1);
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + ", form " + std::to_string(static_cast<int>(format)));
      std::optional<ScopedVariable> temporary_folder;
      if (test.no_scratch_files) {
        temporary_folder.emplace("TMPDIR", "/nonexistent/halvecote");
        ASSERT_LT(platform::CreateScratchFile(), 0);
      }
      const FleetResult result = RunOn(disk, paths, format, test.workers, test.start_thread);
      EXPECT_EQ(result.out, alone.out);
      EXPECT_EQ(result.err, test.note + alone.err);
      EXPECT_EQ(result.status, alone.status);
    }
  }
}

// A policy with more messages than a report keeps: each machine's report keeps and counts them
// as a single check of its dump does, in text and in JSON.
TEST(RunFleet, GivesEachDumpEveryMessageOfThePolicy) {
  std::string references = "EngineVersion 1.0\n";
  for (int i = 0; i < 105; ++i) {
    references += "Bogus" + std::to_string(i) + " 1\n";
  }
  FakeDisk disk;
  disk.files["refs"] = {references};
  disk.files["defs"] = {"Mode STR On 0\n"};
  disk.files["d/WS-1.txt"] = {"Mode      : Off\nStranger  : 1\n"};
  for (const OutputFormat format : {OutputFormat::kText, OutputFormat::kJson}) {
    SCOPED_TRACE(static_cast<int>(format));
    const FleetResult result = RunOn(disk, {"d/WS-1.txt"}, format, 0);
    EXPECT_EQ(result.status, 1);
    if (format == OutputFormat::kText) {
      // Every policy message, then the dump's own, before the report.
      EXPECT_NE(result.out.find("Invalid Attribute Name: Bogus104\nUnknown Record: Stranger\n"),
                std::string::npos)
          << result.out;
    } else {
      const nlohmann::json report = nlohmann::json::parse(result.out);
      EXPECT_EQ(report.at("messages").size(), 100U);
      EXPECT_EQ(report.at("messages_omitted"), 6);
    }
  }
}

// A folder that is not there ends the run before anything is checked, rather than passing
// for one machine; what a folder holds that is no dump is counted in the summary.
TEST(RunFleet, EndsOnAMissingFolderAndCountsWhatItSkips) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    OutputFormat format;
    bool recursive;
    std::string out;
    std::string err;
    int status;
  };
  const std::string kMissing = "halvecote-check: e/: No such file or directory\n";
  const Case cases[] = {
      {"a missing folder", {"d", "e/"}, OutputFormat::kText, false, "", kMissing, 66},
      {"a missing folder in JSON", {"e/"}, OutputFormat::kJson, false, "", kMissing, 66},
      {"a missing folder in the plugin form",
       {"e/"},
       OutputFormat::kNagios,
       false,
       "HALVECOTE UNKNOWN - cannot read e/: No such file or directory\n",
       kMissing,
       3},
      {"a folder's scratch files and subfolder",
       {"d"},
       OutputFormat::kText,
       false,
       "1 machine: 1 compliant, 0 not compliant, 0 not checked; skipped 2 files, 1 folder\n",
       "",
       0},
      {"the subfolder walked",
       {"d"},
       OutputFormat::kText,
       true,
       "2 machines: 2 compliant, 0 not compliant, 0 not checked; skipped 2 files\n",
       "",
       0},
      {"in the plugin's long output",
       {"d"},
       OutputFormat::kNagios,
       false,
       "HALVECOTE OK - 0 of 1 machine not compliant, 0 not checked | machines=1 "
       "noncompliant=0 unchecked=0 policy_problems=0;;;0\nskipped 2 files, 1 folder\n",
       "",
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDisk disk = PolicyDisk();
    disk.files["d/WS-1.txt"] = {kOn};
    disk.files["d/WS-1.txt~"] = {kOff};
    disk.files["d/desktop.ini"] = {"[.ShellClassInfo]\n"};
    disk.files["d/site-b/WS-2.txt"] = {kOn};
    const FleetResult result =
        RunOn(disk, test.paths, test.format, 2, StartThread, {std::nullopt, test.recursive});
    EXPECT_EQ(result.out, test.out);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.status, test.status);
  }
}

// A dump that names none of the policy's attributes, such as another product's file copied in
// its place, is a machine not checked in every form, not one on which every row fails.
TEST(RunFleet, CountsADumpOfNoRowsNameNotChecked) {
  struct Case {
    const char* name;
    OutputFormat format;
    std::string shown;  // what the form says of the machine
    int status;
  };
  const Case cases[] = {
      {"text", OutputFormat::kText,
       "== WS-2: d/WS-2.txt\nUnknown Record: Colour\n"
       "Status File Names No Attribute: d/WS-2.txt\n"
       "2 machines: 1 compliant, 0 not compliant, 1 not checked\n",
       65},
      {"plugin", OutputFormat::kNagios,
       "HALVECOTE WARNING - 0 of 2 machines not compliant, 1 not checked | machines=2 "
       "noncompliant=0 unchecked=1 policy_problems=0;;;0\nWS-2: status dump d/WS-2.txt names none "
       "of the policy's "
       "attributes\n",
       1},
      {"JSON", OutputFormat::kJson,
       R"("state":"unrelated","error":"names none of the policy's attributes")", 65},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDisk disk = PolicyDisk();
    disk.files["d/WS-1.txt"] = {kOn};
    disk.files["d/WS-2.txt"] = {"Colour    : red\n"};
    const FleetResult result = RunOn(disk, {"d"}, test.format, 2);
    EXPECT_NE(result.out.find(test.shown), std::string::npos) << result.out;
    EXPECT_EQ(result.status, test.status);
  }
}

// A fleet short of the machines it should have was not wholly checked: like a machine not
// checked it turns an all-clear into 65 (WARNING), but never hides one not compliant. A second
// dump of a machine does not make up for one missing.
TEST(RunFleet, SaysWhenFewerMachinesThanExpected) {
  struct Case {
    const char* name;
    std::vector<std::string> dumps;  // Off for a machine not compliant, else On
    std::size_t expected;
    OutputFormat format;
    std::string out_has;  // empty: says nothing of the expectation
    std::string err;
    int status;
  };
  const std::string short_of = "halvecote-check: fleet: expected 3 machines, found 2\n";
  const Case cases[] = {
      {"as many as expected", {"a/WS-1.txt", "a/WS-2.txt"}, 2, OutputFormat::kText, "", "", 0},
      {"more than expected", {"a/WS-1.txt", "a/WS-2.txt"}, 1, OutputFormat::kText, "", "", 0},
      {"fewer", {"a/WS-1.txt", "a/WS-2.txt"}, 3, OutputFormat::kText, "", short_of, 65},
      {"fewer, in JSON", {"a/WS-1.txt", "a/WS-2.txt"}, 3, OutputFormat::kJson, "", short_of, 65},
      {"fewer, in metrics",
       {"a/WS-1.txt", "a/WS-2.txt"},
       3,
       OutputFormat::kPrometheus,
       "",
       short_of,
       65},
      {"fewer, one not compliant",
       {"a/WS-1.txt", "a/Off-2.txt"},
       3,
       OutputFormat::kText,
       "",
       short_of,
       1},
      {"fewer, counting a machine once",
       {"a/WS-1.txt", "a/WS-2.txt", "b/WS-2.txt"},
       3,
       OutputFormat::kText,
       "",
       short_of,
       65},
      {"fewer, in the plugin form",
       {"a/WS-1.txt", "a/WS-2.txt"},
       3,
       OutputFormat::kNagios,
       "HALVECOTE WARNING - 0 of 2 machines not compliant, 0 not checked | machines=2 "
       "noncompliant=0 unchecked=0 policy_problems=0;;;0\nexpected 3 machines, found 2\n",
       "",
       1},
      {"fewer, one not compliant, in the plugin form",
       {"a/WS-1.txt", "a/Off-2.txt"},
       3,
       OutputFormat::kNagios,
       "HALVECOTE CRITICAL - 1 of 2 machines not compliant, 0 not checked | machines=2 "
       "noncompliant=1 unchecked=0 policy_problems=0;;;0\nexpected 3 machines, found 2\n",
       "",
       2},
      {"as many, in the plugin form",
       {"a/WS-1.txt", "a/WS-2.txt"},
       2,
       OutputFormat::kNagios,
       "HALVECOTE OK",
       "",
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDisk disk = PolicyDisk();
    std::vector<std::string> folders;
    for (const std::string& dump : test.dumps) {
      disk.files[dump] = {dump.find("Off") != std::string::npos ? kOff : kOn};
      if (const std::string folder = dump.substr(0, 1);
          std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
      }
    }
    const FleetResult result = RunOn(disk, folders, test.format, 2, StartThread, {}, test.expected);
    EXPECT_NE(result.out.find(test.out_has), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("expected ") != std::string::npos,
              test.out_has.find("expected ") != std::string::npos)
        << result.out;
    EXPECT_EQ(result.err.find(short_of) != std::string::npos, !test.err.empty()) << result.err;
    EXPECT_EQ(result.status, test.status);
  }
}

// A slip in the policy spoils every machine's result alike: the text form names it once,
// after the summary, and the plugin form lists it and warns of it, unless the fleet is worse.
TEST(RunFleet, SaysThePolicysProblemsOnce) {
  const std::string problem =
      "Brenmoor.cfg:1: EngineVer: 'EngineVer' is no key but a name for VER rows; the key "
      "EngineVersion gives EngineVer: the pair is ignored\n";
  // Each machine's report, the reader's message of the pair included, as a single check's.
  const std::string off_report =
      "Invalid Attribute Name: EngineVer\n"
      "                  Attribute Name             Desired Value              Actual Value\n"
      "------ Non Compliant / Older Version ------\n"
      "                            Mode                        On                       Off\n";
  struct Case {
    const char* name;
    std::string references;
    std::vector<std::string> dumps;  // the text of each
    OutputFormat format;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"text, a compliant fleet",
       "EngineVer 1.0\n",
       {kOn, kOn},
       OutputFormat::kText,
       "2 machines: 2 compliant, 0 not compliant, 0 not checked\n" + problem +
           "1 policy problem in Brenmoor.cfg\n",
       0},
      {"text, machines not compliant: their reports do not repeat it",
       "EngineVer 1.0\n",
       {kOff, kOff},
       OutputFormat::kText,
       "== WS-1: WS-1.txt\n" + off_report + "== WS-2: WS-2.txt\n" + off_report +
           "2 machines: 0 compliant, 2 not compliant, 0 not checked\nby attribute:\n"
           "  Mode: 2 machines older, 0 newer\n" +
           problem + "1 policy problem in Brenmoor.cfg\n",
       1},
      {"text, a clean policy adds nothing",
       "EngineVersion 1.0\n",
       {kOn},
       OutputFormat::kText,
       "1 machine: 1 compliant, 0 not compliant, 0 not checked\n",
       0},
      {"plugin, OK becomes WARNING",
       "EngineVer 1.0\n",
       {kOn, kOn},
       OutputFormat::kNagios,
       "HALVECOTE WARNING - 0 of 2 machines not compliant, 0 not checked; 1 policy problem | "
       "machines=2 noncompliant=0 unchecked=0 policy_problems=1;;;0\npolicy: " +
           problem,
       1},
      {"plugin, CRITICAL stays CRITICAL",
       "EngineVer 1.0\n",
       {kOn, kOff},
       OutputFormat::kNagios,
       "HALVECOTE CRITICAL - 1 of 2 machines not compliant, 0 not checked; 1 policy problem | "
       "machines=2 noncompliant=1 unchecked=0 policy_problems=1;;;0\n"
       "attribute: Mode: 1 machine older, 0 newer\nWS-2: 1 older, 0 newer\npolicy: " +
           problem,
       2},
      {"plugin, a clean policy stays OK",
       "EngineVersion 1.0\n",
       {kOn},
       OutputFormat::kNagios,
       "HALVECOTE OK - 0 of 1 machine not compliant, 0 not checked | machines=1 noncompliant=0 "
       "unchecked=0 policy_problems=0;;;0\n",
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDisk disk = PolicyDisk();
    disk.files["refs"] = {test.references};
    std::vector<std::string> paths;
    for (const std::string& dump : test.dumps) {
      paths.push_back("WS-" + std::to_string(paths.size() + 1) + ".txt");
      disk.files[paths.back()] = {dump};
    }
    const FleetResult result = RunOn(disk, paths, test.format, 2);
    EXPECT_EQ(result.out, test.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, test.status);
  }
}

// A policy that others may write is the fleet's, not a machine's: standard error names it,
// who may write it and the command that stops them once per run, as the plugin's long output
// does, however many machines there are.
TEST(RunFleet, SaysOnceWhoMayWriteThePolicy) {
  const std::string said =
      "defs: every user (mode 0666) may change it; to take that away: chmod go-w defs";
  struct Case {
    OutputFormat format;
    std::string err;
  };
  const Case cases[] = {
      {OutputFormat::kText, "halvecote-check: " + said + "\n"},
      {OutputFormat::kJson, "halvecote-check: " + said + "\n"},
      {OutputFormat::kPrometheus, "halvecote-check: " + said + "\n"},
      {OutputFormat::kNagios, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.format));
    FakeDisk disk = PolicyDisk();
    disk.files["defs"].writable = platform::OthersMayWrite::kYes;
    std::vector<std::string> paths;
    for (int machine = 1; machine <= 3; ++machine) {
      paths.push_back("WS-" + std::to_string(machine) + ".txt");
      disk.files[paths.back()] = {kOn};
    }
    const FleetResult result = RunOn(disk, paths, test.format, 2);
    EXPECT_EQ(result.err, test.err);
    if (test.format == OutputFormat::kNagios) {
      const std::size_t at = result.out.find("\npolicy: " + said + "\n");
      EXPECT_NE(at, std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("policy: " + said, at + said.size()), std::string::npos)
          << result.out;
    }
  }
}

// Two dumps of one machine, from two sites' folders or a copy beside the first: each form says
// so, and no two metric series are the same.
TEST(RunFleet, NamesEachMachineOnce) {
  FakeDisk disk = PolicyDisk();
  disk.files["a/WS-1.txt"] = {kOn};
  disk.files["b/WS-1.txt"] = {kOff};
  disk.files["b/WS-2.txt"] = {kOn};
  disk.files["c/WS-1.log"] = {kOff};
  const std::vector<std::string> paths = {"a", "b", "c"};
  const std::string kDiagnostics =
      "halvecote-check: b/WS-1.txt: same machine as a/WS-1.txt\n"
      "halvecote-check: c/WS-1.log: same machine as a/WS-1.txt\n";

  const FleetResult text = RunOn(disk, paths, OutputFormat::kText, 2);
  EXPECT_EQ(text.err, kDiagnostics);
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.ends_with(
      "\n4 machines: 2 compliant, 2 not compliant, 0 not checked; 2 duplicate machine "
      "names\nby attribute:\n  Mode: 2 machines older, 0 newer\n"))
      << text.out;

  const FleetResult json = RunOn(disk, paths, OutputFormat::kJson, 2);
  EXPECT_EQ(json.err, kDiagnostics);
  std::istringstream lines(json.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) {
    records.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(records.size(), 4U) << json.out;
  const char* const kFirst[] = {nullptr, "a/WS-1.txt", nullptr, "a/WS-1.txt"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].dump());
    if (kFirst[i] == nullptr) {
      EXPECT_FALSE(records[i].contains("duplicate_of"));
    } else {
      EXPECT_EQ(records[i].at("duplicate_of"), kFirst[i]);
    }
  }

  // The plugin keeps standard error empty: agents may add it to the first line.
  const FleetResult plugin = RunOn(disk, paths, OutputFormat::kNagios, 2);
  EXPECT_EQ(plugin.err, "");
  EXPECT_NE(plugin.out.find("\nWS-1: b/WS-1.txt names it again after a/WS-1.txt\n"
                            "WS-1: 1 older, 0 newer\n"),
            std::string::npos)
      << plugin.out;
  EXPECT_TRUE(plugin.out.ends_with("\n2 duplicate machine names\n")) << plugin.out;

  const FleetResult metrics = RunOn(disk, paths, OutputFormat::kPrometheus, 2);
  EXPECT_EQ(metrics.err, kDiagnostics);
  for (const char* series :
       {"\nhalvecote_check_success{machine=\"WS-1\"} 1\n",
        "\nhalvecote_check_success{machine=\"WS-1\",machine_occurrence=\"2\"} 1\n",
        "\nhalvecote_check_success{machine=\"WS-1\",machine_occurrence=\"3\"} 1\n"}) {
    EXPECT_NE(metrics.out.find(series), std::string::npos) << series << metrics.out;
  }
  if (const std::optional<test::ProgramResult> promtool = test::Promtool(metrics.out)) {
    EXPECT_EQ(promtool->status, 0) << promtool->out << promtool->err << metrics.out;
  }
}

}  // namespace
}  // namespace halvecote
