// A fleet check (--fleet) of several dumps against single checks of the same dumps. After two
// leading bytes, the input is cut at "\n@@@\n" into the reference version file, the
// definition file and the dumps, which live on a disk held in memory: a file whose piece is
// missing is not on it. The first byte chooses the form (text or JSON), one or two workers,
// whether Newer rows are reported, whether either policy file is left off the disk and where
// a dump that is not on it joins the list; the second the zone's fixed offset and how the
// dumps' times are stamped: not at all, as text in memory, or each as a file written an hour
// ago, a moment ago, in whole seconds or a second ahead, which the fleet sets aside and looks
// at again after its one wait, on a clock that moves only when paused on.
//
// Each dump's part of the fleet's output must be what a single check of that dump writes, in
// the order the dumps were given, and the fleet's summary and exit status what the single
// outcomes add up to: reading the policy once and sharing it across workers must change
// nothing a machine's owner sees.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_zone.hpp"
#include "check/compliance_check.hpp"
#include "cli/program.hpp"
#include "fleet/dump_list.hpp"
#include "fleet/fleet_check.hpp"
#include "fuzz_util.hpp"
#include "input/message_log.hpp"
#include "platform/clock.hpp"
#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "policy/load_policy.hpp"
#include "report/diagnostic.hpp"
#include "report/fleet_report.hpp"
#include "report/json_report.hpp"
#include "report/output_form.hpp"
#include "report/policy_problems_report.hpp"
#include "report/text_report.hpp"

namespace halvecote::fuzz {
namespace {

// More dumps reach nothing new and slow every run down.
constexpr std::size_t kMaxDumps = 8;
// The policy files' folder, and one for the dumps. Neither exists on the real disk, so the
// dump list takes each path as a dump rather than a folder to walk.
constexpr char kPolicyFolder[] = "p/";
constexpr char kDumpPrefix[] = "d/WS-";
constexpr char kMissingDump[] = "d/gone.txt";

// What the control byte asks for.
struct Choice {
  bool json = false;
  unsigned workers = 1;
  bool report_newer = false;
  bool without_references = false;
  bool without_definitions = false;
  bool with_missing_dump = false;
  std::size_t missing_at = 0;  // how many given dumps come before the missing one
};

Choice ChoiceOf(std::uint8_t byte) {
  Choice choice;
  choice.json = (byte & 0x01) != 0;
  choice.workers = (byte & 0x02) != 0 ? 2 : 1;
  choice.report_newer = (byte & 0x04) != 0;
  choice.without_references = (byte & 0x08) != 0;
  choice.without_definitions = (byte & 0x10) != 0;
  choice.with_missing_dump = (byte & 0x20) != 0;
  choice.missing_at = (byte >> 6) & 0x03;
  return choice;
}

constexpr std::int64_t kMs = 1000000;  // nanoseconds
// The clocks' start, with a fine part as on most file systems.
constexpr std::int64_t kStart = kNow * 1000 * kMs + 250 * kMs;

// A clock that moves only when it is paused on; the fleet's workers read it at once.
class FakeClock final : public Clock {
 public:
  std::int64_t NowNanoseconds() override { return now_; }
  void Pause(std::int64_t nanoseconds) override { now_ += nanoseconds; }

 private:
  std::atomic<std::int64_t> now_ = kStart;
};

// A file on the disk: its content and, for a file with one, its status.
struct DiskFile {
  std::string_view text;
  std::optional<platform::FileStatus> status;
};

// The disk: each path's file; a path not on it cannot be opened (ENOENT). Read only, so the
// fleet's workers may open files on it at once.
using Disk = std::map<std::string, DiskFile, std::less<>>;

FileOpener OpenerOf(const Disk& disk) {
  return [&disk](const std::string& path) -> std::unique_ptr<ByteSource> {
    const auto found = disk.find(path);
    if (found == disk.end()) {
      return std::make_unique<test::UnopenedSource>(ENOENT);
    }
    auto source = std::make_unique<test::TextSource>(found->second.text);
    if (found->second.status) {
      source->SetStatus(*found->second.status);
    }
    return source;
  };
}

// The status of the `k`th dump, of `size` bytes, as `stamps` has the dumps' times stamped.
std::optional<platform::FileStatus> StampOf(unsigned stamps, std::size_t k, std::size_t size) {
  if (stamps == 0) {
    return std::nullopt;
  }
  constexpr std::int64_t kSecond = 1000 * kMs;
  std::int64_t modified = 0;
  switch (stamps == 2 ? 1 : k % 4) {
    case 0:
      modified = kStart - 3600 * kSecond + 7 * kMs;  // an hour ago
      break;
    case 1:
      modified = kStart - 10 * kMs;  // a moment ago
      break;
    case 2:
      modified = kStart - 3600 * kSecond - 250 * kMs;  // an hour ago, in whole seconds
      break;
    default:
      modified = kStart + 750 * kMs;  // a second ahead, in whole seconds
      break;
  }
  return platform::FileStatus{static_cast<std::int64_t>(size), modified, true};
}

// The disk's folders as the fleet asks for them before it starts: the dumps' folder stands
// there, and a path on the disk is a file.
FolderLister ListerOf(const Disk& disk) {
  return [&disk](const std::string& folder) -> std::optional<platform::FolderListing> {
    if (folder == "d" || folder == "d/") {
      return platform::FolderListing{};
    }
    errno = disk.count(folder) != 0 ? ENOTDIR : ENOENT;
    return std::nullopt;
  };
}

// The host that both the fleet and the single JSON documents name, looked up once.
const std::optional<std::string>& Host() {
  static const std::optional<std::string> host = platform::HostName();
  return host;
}

// A single check of one dump, as the program makes it without --fleet, and what text mode
// writes for it (the readers' messages as they come, then the report) or its JSON document.
struct Single {
  CheckOutcome outcome;
  std::string written;
};

Single CheckAlone(const InputFiles& policy, const std::string& dump, const Choice& choice,
                  const TimeZone& zone, const FileOpener& open) {
  InputFiles files = policy;
  files.status = dump;
  test::StringOutput out;
  MessageLog messages(kKeptMessages, choice.json ? nullptr : &out);
  ComplianceCheck check(files, ReferenceVersions{}, zone, messages, open,
                        std::make_unique<FakeClock>());
  Single single;
  single.outcome = check.RunCheck({kNow, std::nullopt});
  if (choice.json) {
    WriteJsonReport(single.outcome, Host(), MachineName(dump), out);
  } else {
    WriteTextReport(single.outcome, choice.report_newer, out);
  }
  single.written = out.text();
  return single;
}

// "halvecote-check: <path>: <reason>" for a file a check could not read.
std::string Diagnostic(const FileOutcome& file) {
  return file.reason ? "halvecote-check: " + file.shown_path + ": " + *file.reason + "\n"
                     : std::string();
}

// Stops the run when the fleet wrote something else than the single checks: a property
// violation alone leaves whoever reads the finding to rebuild both texts by hand.
void RequireSame(const std::string& fleet, const std::string& single, const char* what) {
  if (fleet == single) {
    return;
  }
  const auto first = std::mismatch(fleet.begin(), fleet.end(), single.begin(), single.end());
  const auto at = static_cast<std::size_t>(first.first - fleet.begin());
  const std::size_t from = at > 200 ? at - 200 : 0;
  std::fprintf(stderr,
               "%s differs at byte %zu of %zu (single: %zu)\n--- fleet:\n%s\n--- single:\n%s\n",
               what, at, fleet.size(), single.size(), fleet.substr(from, 400).c_str(),
               single.substr(from, 400).c_str());
  Fail(what, __FILE__, __LINE__);
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvecote::fuzz::FixTimeZone();
  halvecote::fuzz::Host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  if (size < 2) {
    return 0;
  }
  const Choice choice = ChoiceOf(data[0]);
  const TimeZone zone = TimeZone::Fixed((static_cast<int>(data[1] % 105) - 52) * 900);
  const unsigned stamps = data[1] / 105;
  const std::vector<std::string> pieces = SplitAt(Text(data + 2, size - 2), "\n@@@\n");

  const InputFiles policy = DefaultInputFiles(kPolicyFolder);
  Disk disk;
  if (!choice.without_references) {
    disk.emplace(policy.references, DiskFile{pieces[0], std::nullopt});
  }
  if (pieces.size() > 1 && !choice.without_definitions) {
    disk.emplace(policy.definitions, DiskFile{pieces[1], std::nullopt});
  }
  std::vector<std::string> dumps;
  for (std::size_t k = 2; k < pieces.size() && dumps.size() < kMaxDumps; ++k) {
    if (choice.with_missing_dump && dumps.size() == choice.missing_at) {
      dumps.emplace_back(kMissingDump);
    }
    dumps.push_back(kDumpPrefix + std::to_string(k - 1) + ".txt");
    disk.emplace(dumps.back(), DiskFile{pieces[k], StampOf(stamps, k, pieces[k].size())});
  }
  if (choice.with_missing_dump && dumps.size() <= choice.missing_at) {
    dumps.emplace_back(kMissingDump);
  }
  const FileOpener open = OpenerOf(disk);

  FleetSettings settings;
  settings.policy = policy;
  settings.report_newer = choice.report_newer;
  settings.now = kNow;
  settings.zone = zone;
  settings.workers = choice.workers;
  settings.open = open;
  settings.clock = std::make_shared<FakeClock>();
  DumpList list(dumps, nullptr, false, {}, ListerOf(disk));
  test::StringOutput fleet_out;
  test::StringOutput fleet_err;
  const std::unique_ptr<OutputForm> form =
      MakeOutputForm(choice.json ? OutputFormat::kJson : OutputFormat::kText);
  const int status = RunFleet(list, settings, *form, fleet_out, fleet_err);

  // What the single checks of the same dumps, one after the other, make of them.
  FleetTotals totals;
  // Each attribute's machines older and newer, counted from the checks' own rows.
  struct AttributeCount {
    std::string name;
    std::size_t older = 0;
    std::size_t newer = 0;
  };
  std::vector<AttributeCount> attributes;
  std::string expected_out;
  std::string expected_err;
  for (const std::string& dump : dumps) {
    const Single single = CheckAlone(policy, dump, choice, zone, open);
    const CheckOutcome& outcome = single.outcome;
    HALVECOTE_REQUIRE(!outcome.set_aside);
    totals.Add(outcome);
    for (std::size_t row = 0; outcome.conclusive && row < outcome.rows.size(); ++row) {
      if (attributes.size() <= row) {
        attributes.push_back({outcome.rows[row].name});
      }
      attributes[row].older += outcome.rows[row].state == RowState::kOlder ? 1 : 0;
      attributes[row].newer += outcome.rows[row].state == RowState::kNewer ? 1 : 0;
    }
    if (&dump == &dumps.front()) {
      // The policy files are read, and named when unreadable, once for the whole fleet.
      expected_err += Diagnostic(outcome.file(InputKind::kReferences));
      expected_err += Diagnostic(outcome.file(InputKind::kDefinitions));
    }
    expected_err += Diagnostic(outcome.file(InputKind::kStatus));
    if (choice.json) {
      // One document a line.
      HALVECOTE_REQUIRE(!single.written.empty() &&
                        single.written.find('\n') == single.written.size() - 1);
      expected_out += single.written;
    } else {
      // A machine that has nothing to show for itself is left out.
      const bool shown =
          !outcome.conclusive || outcome.older > 0 || (choice.report_newer && outcome.newer > 0);
      if (shown) {
        expected_out += "== " + MachineName(dump) + ": " + dump + "\n" + single.written;
      }
    }
  }
  if (!choice.json) {
    test::StringOutput summary;
    WriteFleetSummary(totals, summary);
    std::erase_if(attributes, [](const AttributeCount& a) { return a.older + a.newer == 0; });
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const AttributeCount& a, const AttributeCount& b) {
                       return a.older != b.older ? a.older > b.older : a.newer > b.newer;
                     });
    if (!attributes.empty()) {
      summary.Write("by attribute:\n");
    }
    for (const AttributeCount& a : attributes) {
      summary.Write("  " + ShownName(a.name) + ": " + std::to_string(a.older) +
                    (a.older == 1 ? " machine older, " : " machines older, ") +
                    std::to_string(a.newer) + " newer\n");
    }
    // The policy's problems, which every machine shares, once after the summary.
    MessageLog policy_messages(kKeptMessages, nullptr);
    WriteCheckedPolicyProblems(LoadPolicy(policy, {}, policy_messages, kNow, open), summary);
    expected_out += summary.text();
  }
  HALVECOTE_REQUIRE(totals.machines == dumps.size());
  HALVECOTE_REQUIRE(status == totals.exit_status());
  RequireSame(fleet_out.text(), expected_out, "standard output");
  if (!dumps.empty()) {
    RequireSame(fleet_err.text(), expected_err, "standard error");
  }
  return 0;
}
