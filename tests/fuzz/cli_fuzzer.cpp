// The command line: any arguments, options in any order and any spelling, against a fixed
// folder of files, through RunProgram as the entry points call it. Paths are kept inside the
// target's scratch folder (an --output, --data-dir or --files-from names its file there, any
// other argument but an option or a version is taken as a name in it, and "-" never reads
// standard input), so that a run reads and writes nothing else.
//
// Input: the arguments, separated by NUL bytes.
// Properties: the exit status is one the program documents for the form; a usage error says
// so in one line and writes no report; --help prints the usage text; a JSON report is JSON
// (one object a line), a metrics report is comment and sample lines only; a plugin form's
// output is its first line and lines after it within what agents keep; the same arguments
// give the same result again.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/exit_status.hpp"
#include "cli/options.hpp"
#include "cli/program.hpp"
#include "fuzz_util.hpp"
#include "halvecote_config.hpp"
#include "platform/fake_io.hpp"
#include "report/intune_report.hpp"
#include "report/nagios_report.hpp"

namespace halvecote::fuzz {
namespace {

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC
constexpr std::size_t kMostArguments = 12;

void Write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
  // An hour before the check's moment, and so long ago that no run waits for a dump written
  // a moment ago.
  const timespec times[2] = {{kNow - 3600, 0}, {kNow - 3600, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    std::abort();
  }
}

// The scratch folder, with the policy, a dump, a folder of dumps and a list of them.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "halvecote-cli-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    const std::string dir = pattern + "/";
    Write(dir + "Vantorel.cfg",
          "Engine VER EngineVer 0\nMode STR On 0\nLimit INT 10 0\nScan D_T -7 0\n");
    Write(dir + "Brenmoor.cfg", "EngineVersion 1.2.0\nPlatformVersion 4.18.0\n");
    const std::string dump = "Engine    : 1.1.9\nMode      : Off\nLimit     : 4\n";
    Write(dir + "Brenmoor.txt", dump);
    std::filesystem::create_directory(dir + "dumps");
    Write(dir + "dumps/WS-1.txt", dump);
    Write(dir + "dumps/WS-2.txt", "Mode      : On\n");
    Write(dir + "list", dir + "dumps/WS-1.txt\n" + dir + "dumps/WS-2.txt\n");
    std::filesystem::create_directory(dir + "out");
    return pattern;
  }();
  return folder;
}

// `arg` with every path it names kept inside the folder.
std::string Confined(const std::string& arg) {
  const std::string& folder = Folder();
  const std::size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  if (arg.starts_with("--") && equals != std::string::npos) {
    if (equals + 1 == arg.size()) {
      return arg;  // an empty value names no path, only a usage error
    }
    if (name == "--output") {
      return "--output=" + folder + "/out/report";
    }
    if (name == "--data-dir") {
      return "--data-dir=" + folder + "/";
    }
    if (name == "--files-from") {
      return "--files-from=" + folder + "/list";
    }
    return arg;
  }
  // A version stays as it is; anything else may be a path, and is taken in the folder. "." and
  // ".." are no versions: kept as they are, they named the working folder and its parent.
  const bool version = arg.find_first_not_of("0123456789.") == std::string::npos &&
                       arg.find_first_of("0123456789") != std::string::npos;
  if (arg.starts_with("-") || version) {
    return arg == "-" ? folder + "/Brenmoor.txt" : arg;
  }
  const std::size_t slash = arg.find_last_of('/');
  const std::string last = slash == std::string::npos ? arg : arg.substr(slash + 1);
  return folder + "/" + (last == ".." ? std::string() : last);
}

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

Run RunWith(const std::vector<std::string>& args) {
  test::StringOutput out;
  test::StringOutput err;
  std::filesystem::remove(Folder() + "/out/report");
  Run run;
  run.status = RunProgram(args, {kNow, Folder() + "/", TimeZone::Fixed(0)}, out, err);
  run.out = out.text();
  run.err = err.text();
  if (std::filesystem::exists(Folder() + "/out/report")) {
    std::ifstream in(Folder() + "/out/report", std::ios::binary);
    run.out.append(std::istreambuf_iterator<char>(in), {});
  }
  return run;
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  const std::string_view input = Text(data, size);
  std::vector<std::string> args;
  for (std::size_t at = 0; at <= input.size() && args.size() < kMostArguments;) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    args.push_back(Confined(std::string(input.substr(at, end - at))));
    at = end + 1;
  }
  const CommandLine command_line = ParseCommandLine(args);
  const Options& options = command_line.options;
  const Run run = RunWith(args);

  // The documented statuses of the form, and a usage error said in one line.
  const bool plugin = options.format == OutputFormat::kNagios;
  static const std::set<int> kStatuses = {64, 65, 66, 74};
  HALVECOTE_REQUIRE(plugin && command_line.error.empty() == false
                        ? run.status == kNagiosUnknown
                        : run.status >= 0 &&
                              (run.status <= kMaxAttributes || kStatuses.contains(run.status)));
  if (!command_line.error.empty()) {
    HALVECOTE_REQUIRE(plugin ? run.out.starts_with("HALVECOTE UNKNOWN - ") && run.err.empty()
                             : run.out.empty() && run.err.starts_with("halvecote-check: ") &&
                                   Lines(run.err).size() == 1);
    HALVECOTE_REQUIRE(plugin || run.status == kExitUsage);
    return 0;
  }
  if (options.help) {
    HALVECOTE_REQUIRE(run.out == UsageText(kDataFolder) && run.status == 0);
    return 0;
  }
  if (options.version) {
    HALVECOTE_REQUIRE(run.out.starts_with("halvecote-check ") && run.status == 0);
    return 0;
  }
  // Every line of a JSON report is one JSON object; every metrics line a comment or a sample.
  for (const std::string& line : Lines(run.out)) {
    HALVECOTE_REQUIRE(line.ends_with('\n'));
    if (options.format == OutputFormat::kJson) {
      const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
      HALVECOTE_REQUIRE(!json.is_discarded() && json.is_object());
    } else if (options.format == OutputFormat::kPrometheus) {
      HALVECOTE_REQUIRE(line.starts_with("# HELP halvecote_") ||
                        line.starts_with("# TYPE halvecote_") || line.starts_with("halvecote_"));
    }
  }
  // Intune takes any status but 0 for a broken script: a check says everything in its one
  // line, and the rules stay within what Intune takes.
  if (options.intune_rules) {
    const nlohmann::json rules = nlohmann::json::parse(run.out, nullptr, false);
    HALVECOTE_REQUIRE(run.status == 0 ? !rules.is_discarded() && rules["Rules"].is_array() &&
                                            rules["Rules"].size() <= kIntuneMostRules &&
                                            run.out.size() <= kIntuneRulesLimit
                                      : run.out.empty() && (run.status == 66 || run.status == 74));
  } else if (options.format == OutputFormat::kIntune) {
    const nlohmann::json settings = nlohmann::json::parse(run.out, nullptr, false);
    HALVECOTE_REQUIRE(run.status == 74 ||
                      (run.status == 0 && run.err.empty() && Lines(run.out).size() == 1 &&
                       settings.is_object() && run.out.size() <= kIntuneOutputLimit));
  }
  if (plugin) {
    HALVECOTE_REQUIRE(run.out.starts_with("HALVECOTE ") && run.status <= kNagiosUnknown);
    HALVECOTE_REQUIRE(run.out.size() <= kNagiosOutputLimit || Lines(run.out).size() == 1);
  }
  // The same arguments, the same result: nothing of one run leaks into the next.
  const Run again = RunWith(args);
  HALVECOTE_REQUIRE(again.status == run.status && again.out == run.out && again.err == run.err);
  return 0;
}
