#include "cli/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_status.hpp"
#include "platform/event_log.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "report/event_report.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

// An event log that keeps what it is given, and fails when told to.
class RecordingEventLog final : public platform::EventLog {
 public:
  explicit RecordingEventLog(std::optional<std::string> failure = std::nullopt)
      : failure_(std::move(failure)) {}
  std::optional<std::string> Write(const platform::LogEvent& event) override {
    events.push_back(event);
    return failure_;
  }
  std::vector<platform::LogEvent> events;

 private:
  std::optional<std::string> failure_;
};

// A usage error in each format: monitoring agents read standard output and the state.
TEST(RunProgram, ReportsAUsageErrorInTheFormatAskedFor) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"--frob"},
       "",
       "halvecote-check: unknown option '--frob' (see halvecote-check --help)\n",
       kExitUsage},
      {{"--format=json", "--frob"},
       "",
       "halvecote-check: unknown option '--frob' (see halvecote-check --help)\n",
       kExitUsage},
      {{"--format=xml"},
       "",
       "halvecote-check: unknown format 'xml': use text, json, nagios, prometheus or intune"
       " (see halvecote-check --help)\n",
       kExitUsage},
      {{"--frob", "--format=nagios"},
       "HALVECOTE UNKNOWN - unknown option '--frob' (see halvecote-check --help)\n",
       "",
       3},
      // What was typed reaches the terminal as text: a C1 control (CSI) and a byte that is no
      // UTF-8 escaped, as the parser shows a C0 control as '?'.
      {{"--fr\xC2\x9B"
        "2Job\xFF\x1b"},
       "",
       "halvecote-check: unknown option '--fr\\xc2\\x9b2Job\\xff?' (see halvecote-check --help)\n",
       kExitUsage},
      {{"--format=nagios", "--format"},
       "HALVECOTE UNKNOWN - option '--format' needs a value: --format=text, json, nagios, "
       "prometheus or intune"
       " (see halvecote-check --help)\n",
       "",
       3},
  };
  const test::ScopedTempDir dir;
  const std::string folder = dir.path() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    test::StringOutput out;
    test::StringOutput err;
    EXPECT_EQ(RunProgram(c.args, {0, folder, TimeZone::Fixed(0)}, out, err), c.status);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
  }
}

// The JSON report and the metrics state the exit status that the run returns, and text mode
// returns the same.
TEST(RunProgram, JsonStatesTheExitStatusOfTheRun) {
  struct Case {
    const char* label;
    std::string definitions;  // no file when empty
    int status;
  };
  // In the second row all three values differ from the dump: Mode is On against Off, Limit 2
  // against 1, Sig 1.1 against 1.0. The newer Sig does not count, which leaves a status of 2.
  const Case cases[] = {
      {"all compliant", "Mode STR On 0\n", 0},
      {"two older, one newer", "Mode STR Off 0\nLimit INT 1 0\nSig VER 1.0 0\n", 2},
      {"no definition file", "", kExitInputUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    // The file is left out rather than staged empty, since the row expects the system's "no such
    // file" error.
    if (!c.definitions.empty()) {
      dir.Stage("Vantorel.cfg", c.definitions);
    }
    dir.Stage("Brenmoor.cfg", "EngineVersion 1.0\n");
    dir.Stage("Brenmoor.txt", "Mode      : On\nLimit     : 2\nSig       : 1.1\n");
    const std::string folder = dir.path() + "/";
    const ProgramEnvironment environment{0, folder, TimeZone::Fixed(0)};
    // Shared by the json and text runs, which is why the message is expected twice below. The
    // metrics run has its own output and expects it once.
    test::StringOutput err;
    test::StringOutput json;
    const std::vector<std::string> json_args = {"--format=json"};
    EXPECT_EQ(RunProgram(json_args, environment, json, err), c.status);
    EXPECT_EQ(nlohmann::json::parse(json.text()).at("exit_status"), c.status);
    test::StringOutput text;
    EXPECT_EQ(RunProgram({}, environment, text, err), c.status);
    // Each run names a missing definition file on standard error, and nothing else.
    const std::string missing =
        c.definitions.empty()
            ? "halvecote-check: " + folder + "Vantorel.cfg: " + platform::ErrorText(ENOENT) + "\n"
            : "";
    EXPECT_EQ(err.text(), missing + missing);
    test::StringOutput metrics;
    test::StringOutput metrics_err;
    const std::vector<std::string> metrics_args = {"--format=prometheus"};
    EXPECT_EQ(RunProgram(metrics_args, environment, metrics, metrics_err), c.status);
    // The newlines on both sides match a whole line, so a status of 2 cannot pass for 20, nor a
    // comment line for the sample.
    EXPECT_NE(metrics.text().find("\nhalvecote_exit_status " + std::to_string(c.status) + "\n"),
              std::string::npos)
        << metrics.text();
    EXPECT_EQ(metrics_err.text(), missing);
  }
}

// --event-log adds an event and changes nothing else: in every form the report, standard
// error and the exit status are those of the run without it, and the event is the one the
// outcome gives.
TEST(RunProgram, WritesOneEventBesideTheReport) {
  struct Case {
    const char* label;
    std::string definitions;  // no file when empty
    std::uint32_t id;
  };
  const Case cases[] = {
      {"compliant", "Mode STR On 0\n", kEventCompliant},
      {"not compliant", "Mode STR Off 0\nLimit INT 1 0\n", kEventNotCompliant},
      {"policy problems", "Mode STR On 0\nLimit INT 5 2\n", kEventPolicyProblems},
      {"not checked", "", kEventNotChecked},
  };
  for (const Case& c : cases) {
    for (const char* format :
         {"--format=text", "--format=json", "--format=nagios", "--format=prometheus"}) {
      SCOPED_TRACE(std::string(c.label) + ", " + format);
      const test::ScopedTempDir dir;
      if (!c.definitions.empty()) {
        dir.Stage("Vantorel.cfg", c.definitions);
      }
      dir.Stage("Brenmoor.cfg", "EngineVersion 1.0\n");
      dir.Stage("Brenmoor.txt", "Mode      : On\nLimit     : 2\n");
      const std::string folder = dir.path() + "/";
      RecordingEventLog log;
      const ProgramEnvironment environment{0, folder, TimeZone::Fixed(0), &log};
      test::StringOutput plain_out;
      test::StringOutput plain_err;
      const std::vector<std::string> plain_args = {format};
      const int plain_status = RunProgram(plain_args, environment, plain_out, plain_err);
      EXPECT_TRUE(log.events.empty());
      test::StringOutput out;
      test::StringOutput err;
      const std::vector<std::string> args = {format, "--event-log"};
      EXPECT_EQ(RunProgram(args, environment, out, err), plain_status);
      EXPECT_EQ(out.text(), plain_out.text());
      EXPECT_EQ(err.text(), plain_err.text());
      ASSERT_EQ(log.events.size(), 1u);
      EXPECT_EQ(log.events[0].id, c.id);
    }
  }
}

// An event that cannot be written is one line on standard error; the report and the exit
// status stand.
TEST(RunProgram, SaysWhenTheEventCannotBeWritten) {
  const test::ScopedTempDir dir;
  dir.Stage("Vantorel.cfg", "Mode STR Off 0\n");
  dir.Stage("Brenmoor.cfg", "EngineVersion 1.0\n");
  dir.Stage("Brenmoor.txt", "Mode      : On\n");
  const std::string folder = dir.path() + "/";
  test::StringOutput plain_out;
  test::StringOutput plain_err;
  const int plain_status = RunProgram({}, {0, folder, TimeZone::Fixed(0)}, plain_out, plain_err);
  ASSERT_EQ(plain_status, 1);
  struct Case {
    const char* label;
    std::optional<std::string> failure;  // nothing: no event log at all
    std::string err;
  };
  const Case cases[] = {
      {"the log refuses the event", "Access is denied.",
       "halvecote-check: event log: Access is denied.\n"},
      {"the reason is shown as a name is", "no\nlog", "halvecote-check: event log: no\\nlog\n"},
      {"there is no log", std::nullopt, "halvecote-check: event log: there is none to write to\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingEventLog log(c.failure);
    const ProgramEnvironment environment{0, folder, TimeZone::Fixed(0), c.failure ? &log : nullptr};
    test::StringOutput out;
    test::StringOutput err;
    const std::vector<std::string> args = {"--event-log"};
    EXPECT_EQ(RunProgram(args, environment, out, err), plain_status);
    EXPECT_EQ(out.text(), plain_out.text());
    EXPECT_EQ(err.text(), plain_err.text() + c.err);
  }
}

}  // namespace
}  // namespace halvecote
