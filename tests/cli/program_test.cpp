#include "cli/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

TEST(ParseArguments, TakesUpToFivePositionalArguments) {
  const Arguments defaults = ParseArguments({});
  EXPECT_EQ(defaults.status_path, std::nullopt);
  EXPECT_EQ(defaults.references.engine_ver, "");

  const std::vector<std::string> six = {"", "1", "2", "3", "4", "5"};
  const Arguments all = ParseArguments(six);
  EXPECT_EQ(all.status_path, "");
  EXPECT_EQ(all.references.engine_ver, "1");
  EXPECT_EQ(all.references.product_ver, "2");
  EXPECT_EQ(all.references.signature_ver, "3");
  EXPECT_EQ(all.references.nis_engine_ver, "4");
}

// Options stand anywhere, as monitoring commands and GNU tools write them; "--" ends them.
TEST(ParseCommandLine, TakesOptionsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    OutputFormat format;
    std::optional<std::string> status_path;
    std::string engine;
    std::string error;
  };
  const Case cases[] = {
      {{}, OutputFormat::kText, std::nullopt, "", ""},
      {{"--format=text"}, OutputFormat::kText, std::nullopt, "", ""},
      {{"--format=json"}, OutputFormat::kJson, std::nullopt, "", ""},
      {{"--format=nagios", "--report-newer"}, OutputFormat::kNagios, std::nullopt, "", ""},
      // The last one counts.
      {{"--format=json", "--format=nagios"}, OutputFormat::kNagios, std::nullopt, "", ""},
      {{"s.txt", "--format=json"}, OutputFormat::kJson, "s.txt", "", ""},
      {{"--format=prometheus", "s.txt"}, OutputFormat::kPrometheus, "s.txt", "", ""},
      {{"s.txt", "1.2", "--format=nagios"}, OutputFormat::kNagios, "s.txt", "1.2", ""},
      {{"s.txt", "--report-newer", "1.2"}, OutputFormat::kText, "s.txt", "1.2", ""},
      // After "--" nothing is an option: a status file may begin with '-'.
      {{"--", "--format=json"}, OutputFormat::kText, "--format=json", "", ""},
      {{"--format=json", "--", "-s.txt", "-1"}, OutputFormat::kJson, "-s.txt", "-1", ""},
      {{"", "--format=json"}, OutputFormat::kJson, "", "", ""},
      // Errors; the options after one still apply.
      {{"--format"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "option '--format' needs a value: --format=text, json, nagios or prometheus"
       " (see halvecote-check --help)"},
      {{"--format=JSON"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown format 'JSON': use text, json, nagios or prometheus (see halvecote-check --help)"},
      {{"--format="},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown format '': use text, json, nagios or prometheus (see halvecote-check --help)"},
      {{"--formats=json"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown option '--formats=json' (see halvecote-check --help)"},
      {{"s.txt", "--frob", "--format=xml", "--format=nagios"},
       OutputFormat::kNagios,
       "s.txt",
       "",
       "unknown option '--frob' (see halvecote-check --help)"},
      {{"--data-dir"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "option '--data-dir' needs a folder: --data-dir=FOLDER (see halvecote-check --help)"},
      {{"--output", "--format=json"},
       OutputFormat::kJson,
       std::nullopt,
       "",
       "option '--output' needs a file: --output=FILE (see halvecote-check --help)"},
      {{"--output="},
       OutputFormat::kText,
       std::nullopt,
       "",
       "option '--output' needs a file: --output=FILE (see halvecote-check --help)"},
      {{"--max-age=1w"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "invalid duration '1w': use minutes, hours or days, as in 90m, 26h or 7d"
       " (see halvecote-check --help)"},
      // The check of the files takes the arguments' references; it has no plugin form.
      {{"s.txt", "--check-definitions", "1.2", "--format=json"},
       OutputFormat::kJson,
       "s.txt",
       "1.2",
       ""},
      {{"--check-definitions", "--format=nagios"},
       OutputFormat::kNagios,
       std::nullopt,
       "",
       "option '--check-definitions' has no nagios form: use text or json"
       " (see halvecote-check --help)"},
      {{"--format=nagios", "--frob", "--check-definitions"},
       OutputFormat::kNagios,
       std::nullopt,
       "",
       "unknown option '--frob' (see halvecote-check --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.format, c.format);
    EXPECT_EQ(command_line.arguments.status_path, c.status_path);
    EXPECT_EQ(command_line.arguments.references.engine_ver, c.engine);
    EXPECT_EQ(command_line.error, c.error);
    EXPECT_EQ(command_line.options.check_definitions,
              std::find(c.args.begin(), c.args.end(), "--check-definitions") != c.args.end());
  }
}

// The file is taken as it stands, wherever the option is, and the last one counts.
TEST(ParseCommandLine, TakesTheOutputFile) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> output;
    std::optional<std::string> status_path;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"--output=/var/lib/metrics/halvecote.prom"},
       "/var/lib/metrics/halvecote.prom",
       std::nullopt},
      {{"s.txt", "--output=out/report.txt"}, "out/report.txt", "s.txt"},
      {{"--output=a", "--output=b=c"}, "b=c", std::nullopt},
      {{"--output=C:\\Metrics\\halvecote.prom"}, "C:\\Metrics\\halvecote.prom", std::nullopt},
      {{"--", "--output=x"}, std::nullopt, "--output=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.error, "");
    EXPECT_EQ(command_line.options.output, c.output);
    EXPECT_EQ(command_line.arguments.status_path, c.status_path);
  }
}

TEST(ParseCommandLine, EndsTheDataFolderInASeparator) {
  const std::string separator = platform::kIsWindows ? "\\" : "/";
  struct Case {
    std::string arg;
    std::string folder;
  };
  const Case cases[] = {
      {"--data-dir=/srv/policy", "/srv/policy/"},
      {"--data-dir=/srv/policy/", "/srv/policy/"},
      {"--data-dir=.", "." + separator},
      {"--data-dir=groups/east", "groups/east/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const std::vector<std::string> args = {c.arg, "-V"};
    const CommandLine command_line = ParseCommandLine(args);
    EXPECT_EQ(command_line.options.data_dir, c.folder);
    EXPECT_TRUE(command_line.options.version);
  }
}

TEST(ParseDuration, TakesAPositiveCountOfMinutesHoursOrDays) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"90m", 5400},
      {"26h", 93600},
      {"7d", 604800},
      {"1m", 60},
      {"100000d", 8640000000},
      {"0h", std::nullopt},
      {"-1d", std::nullopt},
      {"+1d", std::nullopt},
      {"1.5h", std::nullopt},
      {"26", std::nullopt},
      {"h", std::nullopt},
      {"26H", std::nullopt},
      {"26 h", std::nullopt},
      {"1w", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999d", std::nullopt},
      {"99999999999d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDuration(c.text), c.seconds);
  }
}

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
       "halvecote-check: unknown format 'xml': use text, json, nagios or prometheus"
       " (see halvecote-check --help)\n",
       kExitUsage},
      {{"--frob", "--format=nagios"},
       "HALVECOTE UNKNOWN - unknown option '--frob' (see halvecote-check --help)\n",
       "",
       3},
      {{"--format=nagios", "--format"},
       "HALVECOTE UNKNOWN - option '--format' needs a value: --format=text, json, nagios or "
       "prometheus"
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
  const Case cases[] = {
      {"all compliant", "Mode STR On 0\n", 0},
      {"two older, one newer", "Mode STR Off 0\nLimit INT 1 0\nSig VER 1.0 0\n", 2},
      {"no definition file", "", kExitInputUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScopedTempDir dir;
    if (!c.definitions.empty()) {
      dir.Write("Vantorel.cfg", c.definitions);
    }
    dir.Write("Brenmoor.cfg", "EngineVersion 1.0\n");
    dir.Write("Brenmoor.txt", "Mode      : On\nLimit     : 2\nSig       : 1.1\n");
    const std::string folder = dir.path() + "/";
    const ProgramEnvironment environment{0, folder, TimeZone::Fixed(0)};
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
    EXPECT_NE(metrics.text().find("\nhalvecote_exit_status " + std::to_string(c.status) + "\n"),
              std::string::npos)
        << metrics.text();
    EXPECT_EQ(metrics_err.text(), missing);
  }
}

}  // namespace
}  // namespace halvecote
