// Every system call of a run made to fail in turn, one run each, as the preloaded fault_shim
// does it: for N = 1, 2, ... the N-th call of one kind fails, until a run makes fewer calls of
// that kind than N. After each run the result must be the right one, or a failure that says
// so (66, 65, 71 or 74, with its reason on standard error): never another count, never 0. An
// --output file holds the old report or the whole new one, and no temporary file is left.
// Short reads and writes, and calls broken off by a signal (EINTR), must give the right
// result itself. The same holds of a dump past the readers' limit, whose right result is that
// it is too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace halvecote {
namespace {

using test::ScopedTempDir;
using test::Staged;

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC

// A small policy and dump that give two older rows, so that a wrong count cannot pass for
// the right one.
const char kDefinitions[] =
    "Engine VER EngineVer 0\nMode STR On 0\nLimit INT 10 0\nScan D_T -7 0\nQuiet STR Yes 1\n";
const char kReferences[] = "EngineVersion 1.2.0\nPlatformVersion 4.18.0\nVersion 1.421.0\n";
const char kDump[] =
    "Engine    : 1.1.9\nMode      : Off\nLimit     : 4\nScan      : 12/12/2026 08:00:00 PM\n"
    "Stranger  : 1\n";

struct Form {
  const char* name;
  std::vector<std::string> args;
};

struct Fault {
  const char* kind;
  const char* mode;  // error, short or eintr
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// `report` without what a file's status tells (its modification time, who may write it): in
// JSON set to null, in the metrics the families left out.
std::string WithoutFileTimes(const std::string& report) {
  if (report.starts_with("{")) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(report);
    for (auto& [name, file] : json["files"].items()) {
      file["modified"] = nullptr;
      if (file.contains("writable_by_others")) {
        file["writable_by_others"] = nullptr;
      }
    }
    return json.dump();
  }
  std::string kept;
  std::size_t begin = 0;
  while (begin < report.size()) {
    const std::size_t end = std::min(report.find('\n', begin), report.size());
    const std::string line = report.substr(begin, end - begin);
    if (line.find("halvecote_status_file_modified_seconds") == std::string::npos &&
        line.find("halvecote_policy_writable_by_others") == std::string::npos) {
      kept += line + "\n";
    }
    begin = end + 1;
  }
  return kept;
}

// Whether `report` is a whole report, in the form named, of a check that was not made and
// exited with `status`.
bool WholeReportOfFailure(const std::string& form, const std::string& report, int status) {
  if (form.starts_with("json")) {
    return report.starts_with("{") && report.find('\n') == report.size() - 1 &&
           report.ends_with("\"exit_status\":" + std::to_string(status) + "}\n");
  }
  if (form.starts_with("prometheus")) {
    return report.find("\nhalvecote_exit_status " + std::to_string(status) + "\n") !=
               std::string::npos &&
           report.find("\nhalvecote_check_success 0\n") != std::string::npos &&
           report.ends_with("\"} 1\n");
  }
  return report.ends_with("\n") && (report.find("Error Reading ") != std::string::npos ||
                                    report.find("Status File ") != std::string::npos);
}

class FaultInjectionTest : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    // An hour old, so that no run waits for the dump to hold still.
    const std::int64_t written = kNow - 3600;
    dir_.Stage("policy/Vantorel.cfg", Staged(kDefinitions).ModifiedAt(written));
    dir_.Stage("policy/Brenmoor.cfg", Staged(kReferences).ModifiedAt(written));
    dir_.Stage("policy/Brenmoor.txt", Staged(kDump).ModifiedAt(written));
    dir_.Stage("out/.keep", "");
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  test::ProgramResult Run(const std::vector<std::string>& args, const Fault* fault, long n) {
    std::vector<std::string> command = {HALVECOTE_FAULT_PROGRAM, "--data-dir=" + Path("policy/")};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> environment = {
        std::string("LD_PRELOAD=") + HALVECOTE_FAULT_SHIM,
        "HALVECOTE_FAULT_NOW=" + std::to_string(kNow),
        "HALVECOTE_FAULT_DIR=" + dir_.path() + "/",
        "HALVECOTE_FAULT_REPORT=" + Path("fired"),
        "TZ=UTC",
    };
    if (fault != nullptr) {
      environment.push_back(std::string("HALVECOTE_FAULT_KIND=") + fault->kind);
      environment.push_back(std::string("HALVECOTE_FAULT_MODE=") + fault->mode);
      environment.push_back("HALVECOTE_FAULT_N=" + std::to_string(n));
    }
    std::filesystem::remove(Path("fired"));
    return test::RunCommand(dir_.path(), command, environment);
  }

  bool Fired() const { return std::filesystem::exists(Path("fired")); }

  void EveryCallFailsInTurn(int right_status);

  // The names in the output folder: the report and the marker that keeps the folder.
  std::set<std::string> OutputFolder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path("out"))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  ScopedTempDir dir_;
};

// Each form, each call of the fault's kind failing in turn, against `right_status`, the
// status of the run without a fault.
void FaultInjectionTest::EveryCallFailsInTurn(int right_status) {
  const Fault fault = GetParam();
  const bool must_succeed = std::string(fault.mode) != "error";
  const std::string report = Path("out/report");
  const std::vector<Form> forms = {
      {"text", {}},
      {"json", {"--format=json"}},
      {"prometheus", {"--format=prometheus"}},
      {"text to a file", {"--output=" + report}},
      {"json to a file", {"--format=json", "--output=" + report}},
      {"prometheus to a file", {"--format=prometheus", "--output=" + report}},
  };
  bool any_call = false;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const bool to_file = !form.args.empty() && form.args.back().starts_with("--output=");
    const std::string old_report = "the report before\n";
    if (to_file) {
      WriteFile(report, old_report);
    }
    const test::ProgramResult right = Run(form.args, nullptr, 0);
    ASSERT_EQ(right.status, right_status) << right.out << right.err;
    const std::string right_report = to_file ? test::ReadFile(report) : right.out;
    ASSERT_NE(right_report, old_report);

    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      if (to_file) {
        WriteFile(report, old_report);
      }
      const test::ProgramResult result = Run(form.args, &fault, n);
      ASSERT_EQ(result.signal, 0) << "the program was killed";
      const bool fired = Fired();
      const std::string written = to_file ? test::ReadFile(report) : result.out;
      if (to_file) {
        EXPECT_EQ(OutputFolder(), (std::set<std::string>{".keep", "report"}))
            << "a temporary file was left behind";
      }
      if (!fired || must_succeed) {
        EXPECT_EQ(result.status, right.status) << result.err;
        EXPECT_EQ(written, right_report);
        EXPECT_EQ(result.err, right.err);
      } else if (result.err.find("Brenmoor.cfg: ") != std::string::npos &&
                 (result.status == right.status || (result.status > 0 && result.status < 64))) {
        // The reference version file is the one a check does without, saying so: its VER
        // rows are then compared as the arguments leave them, or the dump gives no check
        // with or without them.
        if (!std::string(form.name).starts_with("prometheus")) {
          EXPECT_NE(written.find("Brenmoor.cfg"), std::string::npos) << written;
        }
      } else if (result.status == right.status) {
        // A call whose failure does not matter, such as closing a file read whole; a file
        // whose status could not be asked, or a folder on the way to it that could not be
        // opened to ask who may change it, has no known time or owner, and is read all the
        // same.
        if (std::string(fault.kind) == "fstat" || std::string(fault.kind) == "open") {
          EXPECT_EQ(WithoutFileTimes(written), WithoutFileTimes(right_report));
        } else {
          EXPECT_EQ(written, right_report);
        }
      } else {
        const std::set<int> failures = {65, 66, 71, 74};
        EXPECT_TRUE(failures.contains(result.status)) << "exit status " << result.status;
        EXPECT_TRUE(result.err.starts_with("halvecote-check: ")) << result.err;
        if (result.status == 71) {
          EXPECT_EQ(result.err, "halvecote-check: out of memory\n");
        }
        if (to_file && (result.status == 71 || result.status == 74)) {
          EXPECT_EQ(written, old_report) << "a report that was not written whole replaced it";
        } else if (result.status != 71 && result.status != 74) {
          // A check that could not be made still reports so, whole, in its form.
          EXPECT_TRUE(WholeReportOfFailure(form.name, written, result.status)) << written;
        }
      }
      if (!fired || HasFatalFailure() || n > 100000) {
        break;
      }
    }
    any_call = any_call || n > 1;
  }
  // Some run made such a call, or the fault was never tried.
  EXPECT_TRUE(any_call) << "no " << fault.kind << " call was made";
}

TEST_P(FaultInjectionTest, EveryCallFailsInTurn) { EveryCallFailsInTurn(2); }

// A status line one byte past 1 MiB, after lines that would have given messages: the reader
// holds the most it ever holds, in a buffer grown block by block, before it gives the file up.
// Calls that move a byte at a time would take a run per byte of it, so only failing calls are
// tried.
TEST_P(FaultInjectionTest, EveryCallFailsInTurnPastALimit) {
  if (std::string(GetParam().mode) != "error") {
    GTEST_SKIP() << "a run per byte of a 1 MiB line";
  }
  dir_.Stage("policy/Brenmoor.txt",
             Staged(kDump + std::string("Payload   : ") + std::string(std::size_t{1} << 20, 'v'))
                 .ModifiedAt(kNow - 3600));
  EveryCallFailsInTurn(65);
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjectionTest,
                         ::testing::Values(Fault{"open", "error"}, Fault{"read", "error"},
                                           Fault{"read", "short"}, Fault{"read", "eintr"},
                                           Fault{"fstat", "error"}, Fault{"write", "error"},
                                           Fault{"write", "short"}, Fault{"write", "eintr"},
                                           Fault{"fsync", "error"}, Fault{"fchmod", "error"},
                                           Fault{"rename", "error"}, Fault{"close", "error"},
                                           Fault{"alloc", "error"}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.kind) + "_" + info.param.mode;
                         });

}  // namespace
}  // namespace halvecote
