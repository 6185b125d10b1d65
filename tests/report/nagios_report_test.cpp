#include "report/nagios_report.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/fake_io.hpp"
#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using test::FakeDisk;
using test::FakeFile;
using test::FakePaths;

constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC, 04:05:03 in New York

struct Outcome {
  std::string out;
  int state = -1;
};

Outcome Render(const std::map<std::string, FakeFile>& files) {
  const test::ScopedTimeZone new_york("EST5EDT");
  FakeDisk disk;
  disk.files = files;
  const CheckOutcome result = test::CheckFakeDisk(disk, platform::SystemTimeZone(), kNow);
  Outcome outcome;
  test::StringOutput out;
  outcome.state = WriteNagiosReport(result, out);
  outcome.out = out.text();
  return outcome;
}

TEST(NagiosReport, GivesTheStateTheSummaryAndTheRows) {
  const std::string refs = "Version 1.0\n";
  struct Case {
    const char* label;
    std::map<std::string, FakeFile> files;
    std::string out;
    int state;
  };
  const Case cases[] = {
      {"OK: an ignored row is not counted as checked",
       {{"refs", {refs}},
        {"defs", {"Mode STR On 0\nLimit INT 5 0\nSkipped STR x 1\n"}},
        {"status", {"Mode      : On\nLimit     : 5\nSkipped   : y\n"}}},
       "HALVECOTE OK - 0 older, 0 newer of 2 checked"
       " | older=0;;0;0;63 newer=0;0;;0;63 checked=2;;;0;63\n",
       kNagiosOk},
      {"WARNING: newer rows only, and they are listed",
       {{"refs", {refs}},
        {"defs", {"Engine VER 1.0 0\nMode STR On 0\n"}},
        {"status", {"Engine    : 1.1\nMode      : On\n"}}},
       "HALVECOTE WARNING - 0 older, 1 newer of 2 checked"
       " | older=0;;0;0;63 newer=1;0;;0;63 checked=2;;;0;63\n"
       "Engine: desired 1.0, actual 1.1 (higher_version)\n",
       kNagiosWarning},
      {"CRITICAL: the older rows in table order, then the newer ones; a failing date row shows "
       "its threshold as the text report does",
       {{"refs", {refs}},
        {"defs",
         {"New VER 1.0 0\nMode STR On 0\nScan D_T -7 0\nGone INT 5 0\nSig VER "
          "SignatureVer 0\n"}},
        {"status",
         {"New       : 2.0\nMode      : Off\nScan      : 1/1/2020 1:00:00 AM\n"
          "Sig       : 1.0.0\n"}}},
       "HALVECOTE CRITICAL - 3 older, 1 newer of 5 checked"
       " | older=3;;0;0;63 newer=1;0;;0;63 checked=5;;;0;63\n"
       "Mode: desired On, actual Off (differs)\n"
       "Scan: desired 12/ 6/2026 04:05:03 AM, actual 1/1/2020 1:00:00 AM (before_threshold)\n"
       "Gone: desired 5, actual  (no_status_line)\n"
       "New: desired 1.0, actual 2.0 (higher_version)\n",
       kNagiosCritical},
      {"a missing reference file does not stop the check, and is named",
       {{"defs", {"Mode STR On 0\n"}}, {"status", {"Mode      : Off\n"}}},
       "HALVECOTE CRITICAL - 1 older, 0 newer of 1 checked; cannot read refs: No such file or "
       "directory | older=1;;0;0;63 newer=0;0;;0;63 checked=1;;;0;63\n"
       "Mode: desired On, actual Off (differs)\n",
       kNagiosCritical},
      {"UNKNOWN: no definition file",
       {{"refs", {refs}}, {"status", {"Mode      : Off\n"}}},
       "HALVECOTE UNKNOWN - cannot read defs: No such file or directory\n",
       kNagiosUnknown},
      {"UNKNOWN: a status file that breaks off",
       {{"refs", {refs}}, {"defs", {"Mode STR On 0\n"}}, {"status", {"Mode      : Off\n", 5}}},
       "HALVECOTE UNKNOWN - cannot read status: Input/output error\n",
       kNagiosUnknown},
      {"UNKNOWN: neither file",
       {{"refs", {refs}}},
       "HALVECOTE UNKNOWN - cannot read defs: No such file or directory; "
       "cannot read status: No such file or directory\n",
       kNagiosUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome outcome = Render(c.files);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.state, c.state);
  }
}

// A '|' would start performance data and a control character would break the line.
TEST(NagiosReport, KeepsTextsFromTheFilesOnTheirLine) {
  const Outcome outcome = Render({{"refs", {"Version 1.0\n"}},
                                  {"defs", {"Pipe|Name STR a|b 0\nTab STR x 0\n"}},
                                  {"status", {"Pipe|Name : a|c\nTab       : x\ty\rz\x7F\x01\n"}}});
  EXPECT_EQ(outcome.out,
            "HALVECOTE CRITICAL - 2 older, 0 newer of 2 checked"
            " | older=2;;0;0;63 newer=0;0;;0;63 checked=2;;;0;63\n"
            "Pipe?Name: desired a?b, actual a?c (differs)\n"
            "Tab: desired x, actual x?y?z?? (differs)\n");
}

TEST(NagiosReport, UnknownStatesTheReason) {
  test::StringOutput out;
  EXPECT_EQ(WriteNagiosUnknown("unknown option '--a|b'", out), kNagiosUnknown);
  EXPECT_EQ(out.text(), "HALVECOTE UNKNOWN - unknown option '--a?b'\n");
}

}  // namespace
}  // namespace halvecote
