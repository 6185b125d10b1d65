/*
 * Pins down how a command line becomes settings or an error message, and that the printed help
 * matches what the documents show. The option tests share one shape: a table of argument lists is
 * run row by row through ParseCommandLine, and the returned value is compared field by field. An
 * error comes back as text inside that value beside the fields already filled in, so rows that
 * expect an error still check the options and paths. The rows share no state and may be reordered
 * or added to freely. The last test parses nothing: it reads documents from the source tree and
 * compares their help blocks with UsageText.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "report/intune_report.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

// Position alone decides the meaning here: the first argument is the status path and the next four
// are the reference versions, in the order the expectations list them.
TEST(ParseArguments, TakesUpToFivePositionalArguments) {
  // With no arguments the path is absent while the references are plain empty strings. The path
  // has to tell "not given" from "given as empty", which the next case shows by expecting "" for
  // an empty first argument.
  const Arguments defaults = ParseArguments({});
  EXPECT_EQ(defaults.status_path, std::nullopt);
  EXPECT_EQ(defaults.references.engine_ver, "");

  // One argument more than the five that are taken. The values count upwards, so a shift by one
  // place would show in the expectations, and the last one, "5", must appear in none of the fields
  // compared.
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
  // A row is what was typed and what must come of it. The error is written out in full here, with
  // its closing hint about --help, while the tables of the later tests leave that hint out.
  struct Case {
    std::vector<std::string> args;
    OutputFormat format;
    std::optional<std::string> status_path;
    std::string engine;
    std::string error;
  };
  // Some rows guard rules that are easy to lose. A bare "--output" does not swallow the
  // "--format=json" after it, which still sets the format. When several arguments are wrong the
  // first is reported: "--frob" wins over the later "--format=xml", and over the clash of nagios
  // with --check-definitions. That clash is reported whichever of the two options comes first, so
  // it cannot be decided before the whole line has been read.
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
       "option '--format' needs a value: --format=text, json, nagios, prometheus or intune"
       " (see halvecote-check --help)"},
      {{"--format=JSON"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown format 'JSON': use text, json, nagios, prometheus or intune (see halvecote-check "
       "--help)"},
      {{"--format="},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown format '': use text, json, nagios, prometheus or intune (see halvecote-check "
       "--help)"},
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
      {{"--data-dir="},
       OutputFormat::kText,
       std::nullopt,
       "",
       "option '--data-dir' needs a folder: --data-dir=FOLDER (see halvecote-check --help)"},
      {{"--max-age"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "option '--max-age' needs a duration: --max-age=26h (see halvecote-check --help)"},
      {{"--max-age=1w"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "invalid duration '1w': use minutes, hours or days, as in 90m, 26h or 7d"
       " (see halvecote-check --help)"},
      // The check of the files takes the arguments' references; it has no plugin or metrics form.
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
      // What was typed is quoted on one line, its control bytes shown as '?'.
      {{"--format=jso\nn\t"},
       OutputFormat::kText,
       std::nullopt,
       "",
       "unknown format 'jso?n?': use text, json, nagios, prometheus or intune"
       " (see halvecote-check --help)"},
      {{"--format=prometheus", "--check-definitions"},
       OutputFormat::kPrometheus,
       std::nullopt,
       "",
       "option '--check-definitions' has no prometheus form: use text or json"
       " (see halvecote-check --help)"},
      {{"--format=nagios", "--frob", "--check-definitions"},
       OutputFormat::kNagios,
       std::nullopt,
       "",
       "unknown option '--frob' (see halvecote-check --help)"},
  };
  for (const Case& c : cases) {
    // The rows carry no label, so the printed argument list is what identifies the failing one.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.format, c.format);
    EXPECT_EQ(command_line.arguments.status_path, c.status_path);
    EXPECT_EQ(command_line.arguments.references.engine_ver, c.engine);
    EXPECT_EQ(command_line.error, c.error);
    // The expected flag is worked out from the arguments instead of having a column of its own.
    // This holds because no row puts "--check-definitions" after "--", where it would be a
    // positional argument; a row that did so would need its expectation spelled out.
    EXPECT_EQ(command_line.options.check_definitions,
              std::find(c.args.begin(), c.args.end(), "--check-definitions") != c.args.end());
  }
}

// The file is taken as it stands, wherever the option is, and the last one counts.
TEST(ParseCommandLine, TakesTheOutputFile) {
  // There is no error column, as each row must parse without one; the forms of --output that lack
  // a file are in the table of TakesOptionsAnywhere.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> output;
    std::optional<std::string> status_path;
  };
  // Only the first '=' separates the option from its value, so "--output=b=c" names the file
  // "b=c". Backslashes and slashes pass through unchanged on each platform, and after "--" the
  // same text is a status path.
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

// A folder that already ends in a separator gets no second one, and one without gets the kind it
// already uses: "groups/east" becomes "groups/east/" even on Windows. Only a folder with no
// separator in it, such as ".", falls back on the platform's own.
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
    // The "-V" after the folder shows that parsing goes on past --data-dir and that the folder's
    // value ends with its own argument.
    const std::vector<std::string> args = {c.arg, "-V"};
    const CommandLine command_line = ParseCommandLine(args);
    EXPECT_EQ(command_line.options.data_dir, c.folder);
    EXPECT_TRUE(command_line.options.version);
  }
}

// The ways people ask for help, wherever they stand; "/?" only where it names no file.
TEST(ParseCommandLine, AsksForHelp) {
  // Help is a flag beside the other results, not an early exit: the row with "s.txt", "-?" and
  // "--format=json" expects both the help flag and the status path.
  struct Case {
    std::vector<std::string> args;
    bool help;
    std::optional<std::string> status_path;
    std::string error;  // without " (see halvecote-check --help)"
  };
  // The "/?" row changes with the platform: on Windows it asks for help and leaves no status path,
  // elsewhere it is an ordinary path and no help is asked for. Near misses such as "-?x" and "--?"
  // are unknown options everywhere, and "-?" after "--" is a file name.
  const Case cases[] = {
      {{"-h"}, true, std::nullopt, ""},
      {{"--help"}, true, std::nullopt, ""},
      {{"-?"}, true, std::nullopt, ""},
      {{"s.txt", "-?", "--format=json"}, true, "s.txt", ""},
      {{"/?"}, platform::kIsWindows, platform::kIsWindows ? std::nullopt : std::optional("/?"), ""},
      {{"--", "-?"}, false, "-?", ""},
      {{"-?x"}, false, std::nullopt, "unknown option '-?x'"},
      {{"--?"}, false, std::nullopt, "unknown option '--?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.help, c.help);
    EXPECT_EQ(command_line.arguments.status_path, c.status_path);
    // The hint that closes an error is added here so that the rows stay short. It must not be
    // added to an empty expectation, because a line that parsed well has an entirely empty error.
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// With --fleet every positional argument is a dump; the options of a list go with it alone.
TEST(ParseCommandLine, TakesAFleetOfDumps) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> dumps;
    std::optional<std::string> files_from;
    std::string error;  // without " (see halvecote-check --help)"
  };
  // What would be a reference version in a single check, such as "1.2.3", is one more dump here,
  // and "dumps" counts as one even though it stands before --fleet. Without --fleet the list stays
  // empty: "s.txt" beside --files-from is not taken for a dump. An empty "--files-from=" is
  // reported as lacking its file, not as a fleet with nothing to check.
  const Case cases[] = {
      {{"--fleet", "dumps", "a.txt", "1.2.3"}, {"dumps", "a.txt", "1.2.3"}, std::nullopt, ""},
      {{"dumps", "--fleet", "--", "-b.txt"}, {"dumps", "-b.txt"}, std::nullopt, ""},
      {{"--fleet", "--files-from=-"}, {}, "-", ""},
      {{"--fleet", "--null", "--files-from=list0", "x"}, {"x"}, "list0", ""},
      {{"--fleet"},
       {},
       std::nullopt,
       "option '--fleet' needs dumps or folders to check, or --files-from=FILE"},
      {{"--fleet", "--check-definitions", "x"},
       {"x"},
       std::nullopt,
       "options '--fleet' and '--check-definitions' do not go together"},
      {{"--fleet", "--null", "x"}, {"x"}, std::nullopt, "option '--null' goes with --files-from"},
      {{"--files-from=list", "s.txt"}, {}, "list", "option '--files-from' goes with --fleet"},
      {{"--include=*.txt", "s.txt"}, {}, std::nullopt, "option '--include' goes with --fleet"},
      {{"--recursive", "s.txt"}, {}, std::nullopt, "option '--recursive' goes with --fleet"},
      {{"--fleet", "--include=", "d"},
       {"d"},
       std::nullopt,
       "option '--include' needs a pattern: --include='*.txt'"},
      {{"--fleet", "--files-from="},
       {},
       std::nullopt,
       "option '--files-from' needs a file: --files-from=FILE, or - for standard input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    // Comparing vectors also compares order, so the dumps must come back in the order they were
    // typed.
    EXPECT_EQ(command_line.dumps, c.dumps);
    EXPECT_EQ(command_line.options.files_from, c.files_from);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// One event says what one check of this machine found: a fleet or the policy's problems
// would need events of their own.
TEST(ParseCommandLine, TakesTheEventLogWithACheckOfTheMachine) {
  struct Case {
    std::vector<std::string> args;
    bool event_log;
    std::string error;  // without " (see halvecote-check --help)"
  };
  // A combination that is refused still leaves event_log set, because the option itself was
  // understood. "--event-log=yes" leaves it unset: the option takes no value, so the whole
  // argument is unknown.
  const Case cases[] = {
      {{}, false, ""},
      {{"--event-log"}, true, ""},
      {{"s.txt", "--event-log", "--format=nagios"}, true, ""},
      {{"--fleet", "--event-log", "d"}, true, "option '--event-log' does not go with --fleet"},
      {{"--event-log", "--check-definitions"},
       true,
       "option '--event-log' does not go with --check-definitions"},
      {{"--event-log=yes"}, false, "unknown option '--event-log=yes'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.event_log, c.event_log);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// --jobs takes a whole number of workers, within reason, and only with --fleet.
TEST(ParseCommandLine, TakesTheFleetsNumberOfJobs) {
  struct Case {
    std::vector<std::string> args;
    // Nothing here means that the option was missing or its value was refused; the error column
    // tells the two apart.
    std::optional<unsigned> jobs;
    std::string error;  // without " (see halvecote-check --help)"
  };
  // Begins with the quote that closes the typed value, so a row reads as the message up to that
  // value plus this ending.
  const std::string use = "': use a whole number from 1 to 256";
  // Both ends of the range are tested with their neighbours: 1 and 256 pass, 0 and 257 do not.
  // 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and pass. The sign and space rows
  // matter because the C library's strtoul accepts "-1", "+4" and " 4", so a parser that leaned on
  // it alone would let them through.
  const Case cases[] = {
      {{"--fleet", "x"}, std::nullopt, ""},
      {{"--fleet", "--jobs=1", "x"}, 1, ""},
      {{"--jobs=4", "--fleet", "x"}, 4, ""},
      {{"--fleet", "--jobs=256", "x"}, 256, ""},
      {{"--fleet", "--jobs=007", "x"}, 7, ""},
      {{"--fleet", "--jobs=2", "--jobs=3", "x"}, 3, ""},
      {{"--fleet", "--jobs", "x"}, std::nullopt, "option '--jobs' needs a number: --jobs=4"},
      {{"--fleet", "--jobs=", "x"}, std::nullopt, "invalid number of jobs '" + use},
      {{"--fleet", "--jobs=0", "x"}, std::nullopt, "invalid number of jobs '0" + use},
      {{"--fleet", "--jobs=257", "x"}, std::nullopt, "invalid number of jobs '257" + use},
      // Digits past what an unsigned holds must not wrap round to a number that passes.
      {{"--fleet", "--jobs=4294967297", "x"},
       std::nullopt,
       "invalid number of jobs '4294967297" + use},
      {{"--fleet", "--jobs=-1", "x"}, std::nullopt, "invalid number of jobs '-1" + use},
      {{"--fleet", "--jobs=+4", "x"}, std::nullopt, "invalid number of jobs '+4" + use},
      {{"--fleet", "--jobs=4x", "x"}, std::nullopt, "invalid number of jobs '4x" + use},
      {{"--fleet", "--jobs= 4", "x"}, std::nullopt, "invalid number of jobs ' 4" + use},
      {{"--fleet", "--jobs=four", "x"}, std::nullopt, "invalid number of jobs 'four" + use},
      {{"--jobs=4", "s.txt"}, 4, "option '--jobs' goes with --fleet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    // A valid number is kept even when the line is refused for lacking --fleet, as the last row
    // expects 4 together with an error.
    EXPECT_EQ(command_line.options.jobs, c.jobs);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// --expect-machines takes a whole number of machines, and only with --fleet.
TEST(ParseCommandLine, TakesTheFleetsExpectedMachines) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::size_t> machines;
    std::string error;  // without " (see halvecote-check --help)"
  };
  const std::string use = "': use a whole number from 1 to 999999999";
  // The limit is the largest number of nine digits, so 1000000000 is the first one refused; both
  // values fit in 32 bits, which keeps the rows meaningful where std::size_t is that narrow.
  const Case cases[] = {
      {{"--fleet", "x"}, std::nullopt, ""},
      {{"--fleet", "--expect-machines=1", "x"}, 1, ""},
      {{"--expect-machines=120", "--fleet", "x"}, 120, ""},
      {{"--fleet", "--expect-machines=999999999", "x"}, 999999999, ""},
      {{"--fleet", "--expect-machines", "x"},
       std::nullopt,
       "option '--expect-machines' needs a number: --expect-machines=120"},
      {{"--fleet", "--expect-machines=", "x"}, std::nullopt, "invalid number of machines '" + use},
      {{"--fleet", "--expect-machines=0", "x"},
       std::nullopt,
       "invalid number of machines '0" + use},
      {{"--fleet", "--expect-machines=1000000000", "x"},
       std::nullopt,
       "invalid number of machines '1000000000" + use},
      {{"--fleet", "--expect-machines=-3", "x"},
       std::nullopt,
       "invalid number of machines '-3" + use},
      {{"--fleet", "--expect-machines=3x", "x"},
       std::nullopt,
       "invalid number of machines '3x" + use},
      {{"--expect-machines=3", "s.txt"}, 3, "option '--expect-machines' goes with --fleet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.expect_machines, c.machines);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// The Intune forms: the rules with the page users are sent to, the settings of one device.
TEST(ParseCommandLine, TakesTheIntuneForms) {
  const std::string url = "https://help.example/av";
  const std::string longest = "https://" + std::string(kLongestMoreInfoUrl - 8, 'u');
  // The limit is printed from the constant, so changing it needs no edit here as long as the
  // wording stays.
  const std::string use = "': use an http:// or https:// address without spaces, of at most " +
                          std::to_string(kLongestMoreInfoUrl) + " bytes";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> url;  // as taken
    std::string error;               // without "(see ...)"; empty for none
  };
  const Case cases[] = {
      {{"--intune-rules", "--more-info-url=" + url}, url, ""},
      {{"--more-info-url=HTTP://help.example/", "--format=intune", "--intune-rules"},
       "HTTP://help.example/",
       ""},
      {{"--intune-rules", "--more-info-url=" + longest}, longest, ""},
      {{"--format=intune", "s.txt", "--report-newer", "--max-age=26h"}, std::nullopt, ""},
      {{"--intune-rules", "--more-info-url=" + longest + "u"},
       std::nullopt,
       "invalid URL '" + longest + "u" + use},
      {{"--intune-rules", "--more-info-url=help.example/av"},
       std::nullopt,
       "invalid URL 'help.example/av" + use},
      {{"--intune-rules", "--more-info-url=https://help.example/a v"},
       std::nullopt,
       "invalid URL 'https://help.example/a v" + use},
      {{"--intune-rules", "--more-info-url="},
       std::nullopt,
       "option '--more-info-url' needs a URL: "
       "--more-info-url=https://intranet.example/antimalware"},
      {{"--intune-rules"},
       std::nullopt,
       "option '--intune-rules' needs --more-info-url=URL, the page a device's user is sent to"},
      {{"--more-info-url=" + url}, url, "option '--more-info-url' goes with --intune-rules"},
      {{"--intune-rules", "--more-info-url=" + url, "--check-definitions"},
       url,
       "options '--intune-rules' and '--check-definitions' do not go together"},
      {{"--intune-rules", "--more-info-url=" + url, "--fleet", "d"},
       url,
       "options '--fleet' and '--intune-rules' do not go together"},
      {{"--intune-rules", "--more-info-url=" + url, "--event-log"},
       url,
       "option '--event-log' does not go with --intune-rules"},
      {{"--intune-rules", "--more-info-url=" + url, "--format=json"},
       url,
       "option '--intune-rules' has no json form: use intune"},
      {{"--format=intune", "--fleet", "d"},
       std::nullopt,
       "option '--fleet' has no intune form: use text, json, nagios or prometheus"},
      {{"--format=intune", "--check-definitions"},
       std::nullopt,
       "option '--check-definitions' has no intune form: use text or json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.more_info_url, c.url);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// --top takes a whole number of machines, few enough to list, and only with --fleet.
TEST(ParseCommandLine, TakesTheFleetsTopMachines) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::size_t> top;
    std::string error;  // without " (see halvecote-check --help)"
  };
  const std::string use = "': use a whole number from 1 to 1000";
  // 18446744073709551626 is 2^64 + 10, which would wrap round to an acceptable 10 in 64 bits.
  // "0010" must give 10: read as octal, as a leading zero means in C++, it would be 8.
  const Case cases[] = {
      {{"--fleet", "x"}, std::nullopt, ""},
      {{"--fleet", "--top=1", "x"}, 1, ""},
      {{"--top=10", "--fleet", "x"}, 10, ""},
      {{"--fleet", "--top=1000", "x"}, 1000, ""},
      {{"--fleet", "--top=0010", "x"}, 10, ""},
      {{"--fleet", "--top", "x"}, std::nullopt, "option '--top' needs a number: --top=10"},
      {{"--fleet", "--top=", "x"}, std::nullopt, "invalid number of top machines '" + use},
      {{"--fleet", "--top=0", "x"}, std::nullopt, "invalid number of top machines '0" + use},
      {{"--fleet", "--top=1001", "x"}, std::nullopt, "invalid number of top machines '1001" + use},
      // Digits past what a number holds must not wrap round to one that passes.
      {{"--fleet", "--top=18446744073709551626", "x"},
       std::nullopt,
       "invalid number of top machines '18446744073709551626" + use},
      {{"--fleet", "--top=-5", "x"}, std::nullopt, "invalid number of top machines '-5" + use},
      {{"--fleet", "--top=5x", "x"}, std::nullopt, "invalid number of top machines '5x" + use},
      {{"--fleet", "--top=ten", "x"}, std::nullopt, "invalid number of top machines 'ten" + use},
      {{"--top=5", "s.txt"}, 5, "option '--top' goes with --fleet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine command_line = ParseCommandLine(c.args);
    EXPECT_EQ(command_line.options.top, c.top);
    EXPECT_EQ(command_line.error, c.error.empty() ? "" : c.error + " (see halvecote-check --help)");
  }
}

// The help is made from the same table as the parser; the README and the manual page show it
// to people who have not run the program, so they must show the same text.
TEST(UsageText, IsWhatTheReadmesAndTheManualPageShow) {
  // The documents are read from the source tree, so the tree has to be there when the test runs,
  // not only when it is built.
  const std::string source = HALVECOTE_SOURCE_DIR;
  // Marks where a help block starts. The searches below take the first match, so a document that
  // used these words earlier in its text would have the wrong passage compared.
  const std::string first_line = "Usage: halvecote-check";
  struct Case {
    const char* file;
    std::string text;  // as a person reads it
    std::string end;   // what closes the block
    // Passed to UsageText in place of a real data folder, since each document shows a different
    // one. The manual page is read as a template, so its block still holds the placeholder and the
    // help has to be made with that same placeholder.
    std::string folder;
  };
  std::string manual = test::ReadFile(source + "/doc/halvecote-check.1.in");
  // The manual page's escapes, as a reader of the page sees them.
  for (const auto& [escape, shown] :
       {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}}) {
    // The search resumes after the text just put in, so a replacement is not scanned again. In
    // "\-\-help" the first escape at 0 becomes "-", the search goes on from 1, finds the second
    // there and leaves "--help".
    for (std::size_t at = manual.find(escape); at != std::string::npos;
         at = manual.find(escape, at + shown.size())) {
      manual.replace(at, escape.size(), shown);
    }
  }
  const Case cases[] = {
      {"README.md", test::ReadFile(source + "/README.md"), "```", "/etc/halvecote/"},
      {"doc/halvecote-check.1.in", manual, ".EE", "@HALVECOTE_DATA_DIR_ROFF@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t begin = c.text.find(first_line);
    // Fatal, since a missing start would make the later substr throw. It also ends the whole test,
    // so the documents after this one go unchecked until it passes.
    ASSERT_NE(begin, std::string::npos);
    // The newline in front makes the closing mark count only at the start of a line.
    const std::size_t end = c.text.find("\n" + c.end, begin);
    ASSERT_NE(end, std::string::npos);
    // The length runs one past that newline, so the block keeps the end of its last line, as the
    // help does.
    EXPECT_EQ(c.text.substr(begin, end + 1 - begin), UsageText(c.folder));
  }
  // The Windows README shows the help indented by four spaces, as its plain text has no other
  // way to set it apart, up to the first line that is not.
  const std::string windows = test::ReadFile(source + "/packaging/README-windows.txt");
  // The indent is part of the search, so begin points at the four spaces and the first line goes
  // through the loop like the others.
  const std::size_t begin = windows.find("    " + first_line);
  ASSERT_NE(begin, std::string::npos);
  std::string shown;
  for (std::size_t at = begin; at < windows.size();) {
    const std::size_t line_end = windows.find('\n', at);
    // On a last line without a newline, line_end is npos and the length becomes larger than what
    // is left; substr then stops at the end of the text.
    const std::string line = windows.substr(at, line_end - at);
    // An empty line does not end the block, because blank lines inside the help carry no indent.
    // The rfind from position 0 can match only at the start of the line, which makes it a test for
    // the prefix.
    if (!line.empty() && line.rfind("    ", 0) != 0) {
      break;
    }
    shown += (line.empty() ? line : line.substr(4)) + "\n";
    // npos has to be handled apart: adding 1 to it gives 0, and the loop would start over from the
    // top of the document.
    at = line_end == std::string::npos ? windows.size() : line_end + 1;
  }
  // The blank line that ends the block is not the help's.
  if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) {
    // For a help of "a" and "b", the document's two indented lines, blank line and next paragraph
    // give "a\nb\n\n", and one newline goes. Just one is removed, so a second blank line before
    // the next paragraph would make the comparison fail.
    shown.pop_back();
  }
  // Runs on every platform, as the Windows folder is passed in and not looked up. The file is
  // named in the message because the trace of the loop above has ended.
  EXPECT_EQ(shown, UsageText("C:\\Halvecote\\")) << "packaging/README-windows.txt";
}

}  // namespace
}  // namespace halvecote
