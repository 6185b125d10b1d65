/*
 * Checks how a policy, made of a definition file and a reference file, is loaded, judged and
 * recorded. Most tests put both texts on a FakeDisk, load them through its opener and compare the
 * problem report and exit status word for word. Others run a whole check on the same disk to show
 * that it finds the same problems, or go to a real temporary folder for modes, owners and file
 * times. The last group calls OpenReadAndRecord with small readers of its own, to pin what is
 * recorded of a file: its state, reason, digest and time. Each case builds its own disk or resets
 * what it changes, so the order of cases does not matter.
 */
#include "policy/load_policy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_status.hpp"
#include "check/check_outcome.hpp"
#include "check/compliance_check.hpp"
#include "input/message_log.hpp"
#include "platform/fake_io.hpp"
#include "report/policy_problems_report.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using platform::OthersMayWrite;
using test::FakeDisk;
using test::FakeFile;
using test::FakePaths;

// The time of the check is fixed because D_T rows count days from it, and some expected texts
// depend on where it lies. It is about 20800 days after 1970, so a row of -30000 days falls before
// 1970, while 400000 days ahead, some 1095 years, falls after 3000. Moving it far could change
// which problems those rows give.
constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC

// A clean reference file with all three keys, so that a case about definitions gets no problem
// from this side. Its size matters too: it has 59 bytes and its longest token, PlatformVersion,
// has 15, which cases with a limit of 40 bytes for the file or 16 for a token rely on.
const std::string kReferences = "EngineVersion 1.1.1\nPlatformVersion 4.18.1\nVersion 1.421.0\n";
// The common tail of several expected messages. It starts with the colon because it is joined
// directly to the text that quotes the bad value.
const std::string kFailsEveryCheck =
    ": the rule reads no number in it, so every check of the row fails";

// The policy as --check-definitions reads it, its readers' messages unseen.
Policy ReadToTheEnd(const InputFiles& files, const ReferenceVersions& given,
                    const FileOpener& open = OpenFile) {
  MessageLog messages(0);
  // Reading to the end goes on past the last row a check would use, so a fault further down still
  // makes the file unreadable. The limits are left at their defaults; a case that needs others has
  // to call LoadPolicy itself.
  return LoadPolicy(files, given, messages, kNow, open, PolicyReading::kToTheEnd);
}

// What a user of the report would get: the printed text and the exit status. Both are taken from
// one loaded policy, so a case can hold them against each other.
struct ProblemsRun {
  std::string out;
  int status = -1;
};

// Loads from the disk as it is at the moment of the call, so a test may change a file or the given
// versions and call again. The text is written into memory and the status is worked out separately
// from the same outcome, which is how a mismatch between the two would show.
ProblemsRun Problems(FakeDisk& disk, const ReferenceVersions& given = {}) {
  const Policy outcome = ReadToTheEnd(FakePaths(), given, disk.Opener());
  test::StringOutput out;
  WritePolicyProblemsReport(outcome, out);
  return {out.text(), PolicyProblemsStatus(outcome)};
}

// `count` rows "R<n> INT 1 0", one a line.
std::string Rows(int count) {
  std::string rows;
  for (int n = 1; n <= count; ++n) {
    rows += "R" + std::to_string(n) + " INT 1 0\n";
  }
  return rows;
}

// One small pair of files per problem, with the report it gives: the line named is the one the
// row's name (or the key) stands on.
TEST(PolicyProblems, NamesEachProblemWhereItStands) {
  using std::string_literals::operator""s;
  // The problem lines are kept apart from the summary because the loop below also derives the
  // expected status from them: an empty `out` means a clean policy.
  struct Case {
    const char* label;
    std::string definitions;
    std::string references;
    std::string out;  // the problem lines, before the summary
    std::string summary;
  };
  // Summaries shared by the cases with a single problem. The noun is singular here, while cases
  // with more problems spell out their own plural line.
  const std::string one_def = "1 problem in Vantorel.cfg\n";
  const std::string one_ref = "1 problem in Brenmoor.cfg\n";
  const Case cases[] = {
      {"a clean pair of files",
       "Mode STR Normal 0\nSig VER SignatureVer 0\nMax INT 10 0\nScan D_T -7 1\n"
       "Lit VER 1.2.3 0\nOff STR whatever 1\n",
       kReferences, "", "no problems found\n"},
      {"a type keyword in the wrong case, then read as INT", "\nMode str 5 0\n", kReferences,
       "Vantorel.cfg:2: Mode: 'str' is no type keyword: only its case differs from STR; the row "
       "is checked as INT\n",
       one_def},
      {"an unknown type keyword, whose desired value is then an INT maximum", "Mode NUM Normal 0\n",
       kReferences,
       "Vantorel.cfg:1: Mode: 'NUM' is no type keyword (INT, D_T, STR or VER): the row is "
       "checked as INT\n"
       "Vantorel.cfg:1: Mode: 'Normal' is no whole number" +
           kFailsEveryCheck + "\n",
       "2 problems in Vantorel.cfg\n"},
      {"an INT maximum in words", "A INT 1 0\nMax INT ten 0\n", kReferences,
       "Vantorel.cfg:2: Max: 'ten' is no whole number" + kFailsEveryCheck + "\n", one_def},
      {"an INT maximum with a unit", "Max\nINT\n10MB\n0\n", kReferences,
       "Vantorel.cfg:1: Max: '10MB' is no whole number as it stands: the rule reads it as 10\n",
       one_def},
      {"days with a unit", "Scan D_T -7days 0\n", kReferences,
       "Vantorel.cfg:1: Scan: '-7days' is no whole number as it stands: the rule reads it as "
       "-7\n",
       one_def},
      {"days past 32 bits", "Scan D_T 3000000000 0\n", kReferences,
       "Vantorel.cfg:1: Scan: '3000000000' lies outside -2147483648 to 2147483647" +
           kFailsEveryCheck + "\n",
       one_def},
      {"days whose threshold has no local time", "Scan D_T -30000 0\n", kReferences,
       "Vantorel.cfg:1: Scan: '-30000' days from now lie before 1970, where the program knows "
       "no local time: every check of the row fails\n",
       one_def},
      {"days with a unit whose number has no local time", "Scan D_T 400000d 0\n", kReferences,
       "Vantorel.cfg:1: Scan: '400000d' is no whole number as it stands: the rule reads it as "
       "400000\n"
       "Vantorel.cfg:1: Scan: '400000' days from now lie after 3000, where the program knows no "
       "local time: every check of the row fails\n",
       "2 problems in Vantorel.cfg\n"},
      {"days ahead of the check, which no status time reaches", "Scan D_T 7 0\n", kReferences,
       "Vantorel.cfg:1: Scan: '7' days lie after the check: the row asks for a time in the "
       "future, so every check of the row fails (days before the check are negative, such as "
       "-7)\n",
       one_def},
      {"days ahead of the check with a unit", "Scan D_T 7days 1\n", kReferences,
       "Vantorel.cfg:1: Scan: '7days' is no whole number as it stands: the rule reads it as 7\n"
       "Vantorel.cfg:1: Scan: '7' days lie after the check: the row asks for a time in the "
       "future, so every check of the row fails (days before the check are negative, such as "
       "-7)\n",
       "2 problems in Vantorel.cfg\n"},
      {"no days at all: the threshold is the check itself", "Scan D_T 0 0\n", kReferences, "",
       "no problems found\n"},
      // The comment's words fill the rows after it shifted: the 'ten' and the short last row
      // are the shift's, and only the comment is named.
      {"a comment line, which the file does not have",
       "Max INT ten 0\n# engine rows\nEng VER EngineVer 0\nMax INT ten 0\n", kReferences,
       "Vantorel.cfg:1: Max: 'ten' is no whole number" + kFailsEveryCheck +
           "\n"
           "Vantorel.cfg:2: #: the file has no comments: '#' is read as a row's name and the "
           "next three words as its parts, shifting every row after it; their problems are not "
           "listed\n",
       "2 problems in Vantorel.cfg\n"},
      {"a comment mark joined to its word, named once among two",
       "#old Scan D_T 5\n#new Scan D_T -7 0\n", kReferences,
       "Vantorel.cfg:1: #old: the file has no comments: '#old' is read as a row's name and the "
       "next three words as its parts, shifting every row after it; their problems are not "
       "listed\n",
       one_def},
      {"a '#' that is a desired value, not a name", "Mode STR # 0\n", kReferences, "",
       "no problems found\n"},
      {"a reference name in the wrong case", "Eng VER enginever 0\n", kReferences,
       "Vantorel.cfg:1: Eng: 'enginever' is no reference name, only its case differs from "
       "EngineVer: the rule compares it as the literal version 0\n",
       one_def},
      {"the reference file's key in place of the name", "Eng VER EngineVersion 0\n", kReferences,
       "Vantorel.cfg:1: Eng: 'EngineVersion' is the reference file's key for EngineVer, not its "
       "name: the rule compares it as the literal version 0\n",
       one_def},
      {"a misspelt reference name", "Sig VER SignaturVer 0\n", kReferences,
       "Vantorel.cfg:1: Sig: 'SignaturVer' is no reference name, though it resembles "
       "SignatureVer: the rule compares it as the literal version 0\n",
       one_def},
      {"a reference name with more after it", "Sig VER SignatureVersion 0\n", kReferences,
       "Vantorel.cfg:1: Sig: 'SignatureVersion' is no reference name, though it resembles "
       "SignatureVer: the rule compares it as the literal version 0\n",
       one_def},
      {"a version that is neither", "V VER latest 0\nW VER 4.18..1 0\n", kReferences,
       "Vantorel.cfg:1: V: 'latest' is neither a reference name (EngineVer, ProductVer, "
       "SignatureVer, NISEngineVer) nor a dotted version of digits: the rule compares it as "
       "the literal version 0\n"
       "Vantorel.cfg:2: W: '4.18..1' is neither a reference name (EngineVer, ProductVer, "
       "SignatureVer, NISEngineVer) nor a dotted version of digits: the rule compares it as "
       "the literal version 4.18.1\n",
       "2 problems in Vantorel.cfg\n"},
      {"a reference name whose version nobody gives", "Prod VER ProductVer 0\n",
       "EngineVersion 1.1.1\nVersion 1.421.0\n",
       "Vantorel.cfg:1: Prod: 'ProductVer' names a reference version that neither Brenmoor.cfg "
       "nor the arguments give: the row is compared with version 0, so no version fails it\n",
       one_def},
      {"an ignore flag that reads as 0", "Mode STR Normal no\n", kReferences,
       "Vantorel.cfg:1: Mode: 'no' is no ignore flag (0 or 1): it reads as 0, so the row is "
       "checked\n",
       one_def},
      {"an ignore flag that reads as another number", "Mode STR Normal 2\n", kReferences,
       "Vantorel.cfg:1: Mode: '2' is no ignore flag (0 or 1): it reads as 2, so the row is "
       "ignored\n",
       one_def},
      {"a name defined twice", "Mode STR Normal 0\nMax INT 1 0\n\nMode STR Off 0\n", kReferences,
       "Vantorel.cfg:4: Mode: defined again (first on line 1): status lines fill only the first "
       "row, so this one never has a value and fails every check\n",
       one_def},
      {"a name defined twice, ignored", "Mode STR Normal 0\nMode STR Off 1\n", kReferences,
       "Vantorel.cfg:2: Mode: defined again (first on line 1): status lines fill only the first "
       "row, so this one never has a value\n",
       one_def},
      {"an incomplete last row", "Mode STR Normal 0\nMax INT\n", kReferences,
       "Vantorel.cfg:2: Max: the last row has only 2 of its four parts (name, type, desired "
       "value, ignore flag): it is dropped\n",
       one_def},
      {"rows past the 63rd", Rows(66), kReferences,
       "Vantorel.cfg:64: R64: row 64 is past the 63 rows a check reads: it and the 2 rows after "
       "it are not read\n",
       one_def},
      {"one row past the 63rd, incomplete", Rows(63) + "Last INT", kReferences,
       "Vantorel.cfg:64: Last: row 64 is past the 63 rows a check reads: it is not read\n",
       one_def},
      {"two rows on one line, CR LF line ends", "A INT 1 0 B INT x 0\r\n\r\nC INT y 0\r\n",
       kReferences,
       "Vantorel.cfg:1: B: 'x' is no whole number" + kFailsEveryCheck +
           "\n"
           "Vantorel.cfg:3: C: 'y' is no whole number" +
           kFailsEveryCheck + "\n",
       "2 problems in Vantorel.cfg\n"},
      {"an unknown key", "", "EngineVersion 1.1.1\nPlatform 4.18.1\n",
       "Brenmoor.cfg:2: Platform: 'Platform' is no key (EngineVersion, PlatformVersion or "
       "Version): the pair is ignored\n",
       one_ref},
      {"a key in the wrong case", "", "\nversion 1.421.0\n",
       "Brenmoor.cfg:2: version: 'version' is no key: only its case differs from Version; the "
       "pair is ignored\n",
       one_ref},
      {"a row's name in place of the key", "", "EngineVer 1.1.1\n",
       "Brenmoor.cfg:1: EngineVer: 'EngineVer' is no key but a name for VER rows; the key "
       "EngineVersion gives EngineVer: the pair is ignored\n",
       one_ref},
      {"the second engine's name in place of the key", "", "NISEngineVer 1.1.1\n",
       "Brenmoor.cfg:1: NISEngineVer: 'NISEngineVer' is no key but a name for VER rows; the "
       "key EngineVersion gives NISEngineVer: the pair is ignored\n",
       one_ref},
      {"a key given twice", "", "Version 1.421.0\nEngineVersion 1.1.1\nVersion 1.422.0\n",
       "Brenmoor.cfg:3: Version: given again (first on line 1): the first value wins and this "
       "one is ignored\n",
       one_ref},
      {"a key without a value", "", "Version 1.421.0\n\nEngineVersion\n",
       "Brenmoor.cfg:3: EngineVersion: the key has no value: it is ignored\n", one_ref},
      {"problems in both files, the definitions first", "Mode STR Normal x\n", "Bogus 1\n",
       "Vantorel.cfg:1: Mode: 'x' is no ignore flag (0 or 1): it reads as 0, so the row is "
       "checked\n"
       "Brenmoor.cfg:1: Bogus: 'Bogus' is no key (EngineVersion, PlatformVersion or Version): "
       "the pair is ignored\n",
       "2 problems in Vantorel.cfg, Brenmoor.cfg\n"},
      // A reference version that is no version changes every row that names it.
      {"an engine version that is no dotted version, which both engines take", "",
       "PlatformVersion 4.18.1\nEngineVersion 1.2.x\n",
       "Brenmoor.cfg:2: EngineVersion: '1.2.x' is no dotted version of digits: the rule "
       "compares it as 1.2.0 for every VER row that names EngineVer or NISEngineVer\n",
       one_ref},
      {"a bad version given again after a good one is only a repeat", "",
       "Version 1.421.0\nVersion abc\n",
       "Brenmoor.cfg:2: Version: given again (first on line 1): the first value wins and this "
       "one is ignored\n",
       one_ref},
      {"UTF-16 with its mark reads as its text",
       "\xFF\xFE"
       "A\0 \0I\0N\0T\0 \0x\0 \0"
       "0\0\n\0"s,
       kReferences, "Vantorel.cfg:1: A: 'x' is no whole number" + kFailsEveryCheck + "\n", one_def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    // The disk's keys are the paths that FakePaths hands to the loader, while the reports call the
    // same files Vantorel.cfg and Brenmoor.cfg. Both entries must be there even when a text is
    // empty: an empty file is read without complaint, a missing one is unreadable.
    disk.files["defs"] = {c.definitions};
    disk.files["refs"] = {c.references};
    const ProblemsRun run = Problems(disk);
    // The whole output is compared, so the order of the problems and the summary's count are
    // checked along with the wording.
    EXPECT_EQ(run.out, c.out + c.summary);
    // The status depends on whether there is a problem, not on how many or of what kind: one bad
    // flag gives the same kExitDataError as two bad rows.
    EXPECT_EQ(run.status, c.out.empty() ? 0 : kExitDataError);
  }
}

// The arguments fill references before the file, as in a check: a version they give is no
// problem, and the file's value for it is not one either.
TEST(PolicyProblems, TakesTheArgumentsReferencesFirst) {
  FakeDisk disk;
  // These rows name two references that the file below leaves open, since its Version key gives
  // neither of them. Without arguments each row is therefore a problem of the kind "names a
  // reference version that neither gives".
  disk.files["defs"] = {"Prod VER ProductVer 0\nNis VER NISEngineVer 0\n"};
  disk.files["refs"] = {"Version 1.421.0\n"};
  ReferenceVersions given;
  // The run without arguments comes first as the counterpart: it shows that this pair of files is
  // faulty by itself, so the clean result further down can come only from the two versions set in
  // between.
  EXPECT_EQ(Problems(disk, given).status, kExitDataError);
  given.product_ver = "4.18.1";
  given.nis_engine_ver = "1.1.1";
  const ProblemsRun run = Problems(disk, given);
  EXPECT_EQ(run.out, "no problems found\n");
  EXPECT_EQ(run.status, 0);
}

// A reference version of the arguments is named by the argument, a file's by its key and line;
// a version the arguments give and the file cannot change is theirs alone.
TEST(PolicyProblems, NamesTheSourceOfAReferenceVersionThatIsNoVersion) {
  struct Case {
    const char* label;
    // Filled by position in the cases: the first value is the engine's, the second the product
    // version that PlatformVersion would give, and the fourth the second engine's. Reordering the
    // fields of ReferenceVersions would silently change what these cases mean, since all of them
    // are strings.
    ReferenceVersions given;
    std::string references;
    std::string out;
  };
  // The file's EngineVersion is taken or left as a whole, depending on the engine's argument. With
  // "abc" given, the file's 2.x is not used and not reported. Without it, 2.x serves both
  // EngineVer and NISEngineVer and replaces even a good 1.1.1 given for the second engine, so the
  // message names both.
  const Case cases[] = {
      {"the engine's argument",
       {"abc", "", "", ""},
       "Version 1.421.0\n",
       "arguments: ENGINE: 'abc' is no dotted version of digits: the rule compares it as 0 for "
       "every VER row that names EngineVer\n"
       "1 problem in the arguments\n"},
      {"the engine's argument, which the file's cannot change",
       {"abc", "", "", ""},
       "EngineVersion 2.x\n",
       "arguments: ENGINE: 'abc' is no dotted version of digits: the rule compares it as 0 for "
       "every VER row that names EngineVer\n"
       "1 problem in the arguments\n"},
      {"the file's engine version, which overrides the second engine's argument",
       {"", "", "", "1.1.1"},
       "EngineVersion 2.x\n",
       "Brenmoor.cfg:1: EngineVersion: '2.x' is no dotted version of digits: the rule compares "
       "it as 2.0 for every VER row that names EngineVer or NISEngineVer\n"
       "1 problem in Brenmoor.cfg\n"},
      {"a file's bad version that a good argument overrides",
       {"", "4.18.1", "", ""},
       "PlatformVersion 4.x\n",
       "no problems found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    // No VER row is needed here: a reference version that is no version is reported even if no row
    // of the definitions names it.
    disk.files["defs"] = {"Mode STR Normal 0\n"};
    disk.files["refs"] = {c.references};
    const ProblemsRun run = Problems(disk, c.given);
    EXPECT_EQ(run.out, c.out);
    // Here the expected text includes the summary, so a clean policy is recognised by its one
    // sentence instead of by an empty string.
    EXPECT_EQ(run.status, c.out == "no problems found\n" ? 0 : kExitDataError);
  }
}

// A check finds in its own reading the problems --check-definitions lists, in the same order.
TEST(PolicyProblems, ACheckFindsTheSameProblems) {
  // Seven problems come from these six rows. ScanMode gives two, a keyword in the wrong case and
  // then a word where INT wants a number; EngineVr, ten, the flag 2, the second Mode and the
  // incomplete last row give one each.
  const std::string definitions =
      "ScanMode str Normal 0\nEngine VER EngineVr 0\nLimit INT ten 0\nMode STR On 2\n"
      "Mode STR Off 0\nLast INT";
  // One problem a line: a value that is no dotted version, an unknown key, and a key without a
  // value. The text ends without a line break, so the last key meets the end of the file.
  const std::string references = "EngineVersion 1.x\nColour blue\nVersion";
  FakeDisk disk;
  // The fields are the text, the number of bytes that can be read before the file fails (npos for
  // no failure), who may write the file, and who may write its folder.
  disk.files["defs"] = {definitions, std::string::npos, OthersMayWrite::kYes, OthersMayWrite::kYes};
  disk.files["refs"] = {references, std::string::npos, OthersMayWrite::kYes, OthersMayWrite::kYes};
  // A check needs a status file as well. The policy problems compared below do not come from it.
  disk.files["status"] = {"ScanMode  : Normal\n"};
  // The bad product version adds a problem whose source is the arguments, so the comparison covers
  // all three sources: both files and the arguments.
  const ReferenceVersions given = {"", "4.18.x", "", ""};
  const Policy whole = ReadToTheEnd(FakePaths(), given, disk.Opener());
  MessageLog messages;
  ComplianceCheck check(FakePaths(), given, TimeZone::Fixed(0), messages, disk.Opener());
  const CheckOutcome outcome = check.RunCheck({kNow, std::nullopt});
  // Three of who may write: each file, and their folder once.
  ASSERT_EQ(whole.problems.size(), 14u);
  // An assertion and not an expectation, because the loop indexes both lists by the length of one
  // and must not run past the shorter.
  ASSERT_EQ(outcome.policy_problems.size(), whole.problems.size());
  for (std::size_t i = 0; i < whole.problems.size(); ++i) {
    SCOPED_TRACE(whole.problems[i].problem);
    EXPECT_EQ(outcome.policy_problems[i].file, whole.problems[i].file);
    EXPECT_EQ(outcome.policy_problems[i].line, whole.problems[i].line);
    EXPECT_EQ(outcome.policy_problems[i].name, whole.problems[i].name);
    EXPECT_EQ(outcome.policy_problems[i].problem, whole.problems[i].problem);
  }
  // A check keeps a limited number of problems. None being omitted means the 14 fit, so the loop
  // above has compared the complete list and not just its beginning.
  EXPECT_EQ(outcome.policy_problems_omitted, 0u);
}

// Whoever besides the administrators may write a file, or the folder it is in, decides what
// every check says: each is a problem of the file, before its rows', with no line; the folder,
// which holds both files, is named once; a file or folder that the system could say nothing
// of is no problem.
TEST(PolicyProblems, NamesAFileOrFolderThatOthersMayWrite) {
  constexpr OthersMayWrite kNo = OthersMayWrite::kNo;
  constexpr OthersMayWrite kYes = OthersMayWrite::kYes;
  constexpr OthersMayWrite kUnknown = OthersMayWrite::kUnknown;
  // Has no file name in front, because either file can have this problem; the cases put
  // "Vantorel.cfg: defs" or "Brenmoor.cfg: refs" before it. The place has no line number, unlike
  // that of a row's problem.
  const std::string file_problem =
      ": the file can be written by users other than the administrators: any of them can "
      "change what every check decides\n";
  // Complete with its file name, since both files lie in one folder here and a shared folder is
  // reported under the definition file. The folder appears as "." because the path "defs" has no
  // folder part.
  const std::string folder_problem =
      "Vantorel.cfg: .: its folder can be written by users other than the administrators: any "
      "of them can replace the files in it and change what every check decides\n";
  const std::string row_problem =
      "Vantorel.cfg:1: Max: 'ten' is no whole number" + kFailsEveryCheck + "\n";
  struct Case {
    const char* label;
    OthersMayWrite definitions;
    OthersMayWrite references;
    OthersMayWrite folder;  // as the files' sources say
    std::string out;
  };
  // The order within the report is the definition file, the folder, the definitions' rows, then
  // the reference file. With everything writable that makes 1 + 1 + 1 + 1 = 4 problems, although
  // both files report the folder. An unknown answer gives the same report as a plain no.
  const Case cases[] = {
      {"only the administrators", kNo, kNo, kNo, row_problem + "1 problem in Vantorel.cfg\n"},
      {"the system cannot tell", kUnknown, kUnknown, kUnknown,
       row_problem + "1 problem in Vantorel.cfg\n"},
      {"the definition file", kYes, kNo, kNo,
       "Vantorel.cfg: defs" + file_problem + row_problem + "2 problems in Vantorel.cfg\n"},
      {"the reference file", kNo, kYes, kUnknown,
       row_problem + "Brenmoor.cfg: refs" + file_problem +
           "2 problems in Vantorel.cfg, Brenmoor.cfg\n"},
      {"the folder", kNo, kNo, kYes, folder_problem + row_problem + "2 problems in Vantorel.cfg\n"},
      {"everything", kYes, kYes, kYes,
       "Vantorel.cfg: defs" + file_problem + folder_problem + row_problem + "Brenmoor.cfg: refs" +
           file_problem + "4 problems in Vantorel.cfg, Brenmoor.cfg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    // The same folder answer goes into both files, as it would for two files lying side by side;
    // the report must still name the folder once.
    disk.files["defs"] = {"Max INT ten 0\n", std::string::npos, c.definitions, c.folder};
    disk.files["refs"] = {kReferences, std::string::npos, c.references, c.folder};
    const ProblemsRun run = Problems(disk);
    EXPECT_EQ(run.out, c.out);
    // Holds for each case, because the row with 'ten' is a problem even where nobody else may
    // write.
    EXPECT_EQ(run.status, kExitDataError);
  }
}

// The same on the disk, through the system's answers: what a file's or its folder's mode and
// owner let others do. Rows that give a file to another user need root.
TEST(PolicyProblems, AsksTheSystemWhoMayWriteTheFilesAndTheirFolder) {
  constexpr uid_t kOtherUser = 65534;
  enum Target { kDefinitionFile, kReferenceFile, kFolder };
  struct Case {
    const char* label;
    Target target;
    mode_t mode;
    bool other_owner;
    OthersMayWrite writable;
  };
  // What counts is who besides the running user can write. 0664 sets the group's write bit and
  // 0646 the one for others, so both are kYes. 0600 sets neither, but when the file belongs to
  // another user that owner can write it, and the answer is kYes again.
  const Case cases[] = {
      {"0644, owned by the running user", kDefinitionFile, 0644, false, OthersMayWrite::kNo},
      {"0664: its group may write it", kDefinitionFile, 0664, false, OthersMayWrite::kYes},
      {"0646: anyone may write it", kReferenceFile, 0646, false, OthersMayWrite::kYes},
      {"a folder 0755", kFolder, 0755, false, OthersMayWrite::kNo},
      {"a folder 0775", kFolder, 0775, false, OthersMayWrite::kYes},
      {"a folder 0777", kFolder, 0777, false, OthersMayWrite::kYes},
      {"0600 of another user", kReferenceFile, 0600, true, OthersMayWrite::kYes},
      {"a folder 0700 of another user", kFolder, 0700, true, OthersMayWrite::kYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Giving a file away needs root, so the chown below would fail for an ordinary user. The case
    // is passed over with a printed note and `continue`, because skipping through the test
    // framework would leave the function and lose the cases after it.
    if (c.other_owner && geteuid() != 0) {
      std::cout << "skipped without root: " << c.label << "\n";
      continue;
    }
    // A new folder for each case, removed at the end of the turn, so that no mode or owner carries
    // over into the next case.
    const test::ScopedTempDir dir;
    const std::string folder = dir.path() + "/policy";
    const std::string definitions = dir.Stage("policy/Vantorel.cfg", "Mode STR On 0\n");
    const std::string references = dir.Stage("policy/Brenmoor.cfg", kReferences);
    const std::string target = c.target == kFolder           ? folder
                               : c.target == kDefinitionFile ? definitions
                                                             : references;
    // chmod sets the mode exactly as given, which creating the file with that mode would not do:
    // the process's umask could take the group's or others' write bit away.
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherUser), 0);
    }
    // No opener is passed, so the default OpenFile reads the real files and asks the system. The
    // slash is needed because the argument is a prefix for the file names; the problem still names
    // the folder without it, as the comparison with `target` shows.
    const Policy outcome = ReadToTheEnd(DefaultInputFiles(folder + "/"), {});
    // A folder is looked up through the definition file, because that is where a folder shared by
    // both files is reported.
    const FileOutcome& file =
        c.target == kReferenceFile ? outcome.references_file : outcome.definitions_file;
    EXPECT_EQ(c.target == kFolder ? file.folder_writable : file.writable, c.writable);
    // Everything the case did not touch must come out as kNo. This relies on the staged files and
    // their folder being closed to group and others from the start, so a change in how they are
    // created can fail here. When the folder itself is the target, its answer for the other file
    // is left unchecked, since both share it.
    for (const FileOutcome* other : {&outcome.definitions_file, &outcome.references_file}) {
      // Compares addresses, which works because `file` refers to a member of `outcome` and is not
      // a copy.
      if (other != &file) {
        EXPECT_EQ(other->writable, OthersMayWrite::kNo) << other->message_name;
      }
      if (c.target != kFolder) {
        EXPECT_EQ(other->folder_writable, OthersMayWrite::kNo) << other->message_name;
      }
    }
    if (c.writable == OthersMayWrite::kNo) {
      EXPECT_EQ(outcome.problems.size(), 0U);
      EXPECT_EQ(PolicyProblemsStatus(outcome), 0);
      continue;
    }
    // Exactly one problem: the row and the references are clean, so nothing but the changed mode
    // or owner can be reported.
    ASSERT_EQ(outcome.problems.size(), 1U);
    const PolicyProblem& problem = outcome.problems[0];
    EXPECT_EQ(problem.kind, ProblemKind::kWritableByOthers);
    EXPECT_EQ(problem.file, c.target == kReferenceFile ? "Brenmoor.cfg" : "Vantorel.cfg");
    EXPECT_EQ(problem.name, target);
    // Zero stands for no line, as lines count from 1; the problem concerns the file or folder as a
    // whole.
    EXPECT_EQ(problem.line, 0U);
    EXPECT_EQ(PolicyProblemsStatus(outcome), kExitDataError);
  }
}

// Each file's way is asked of its own source: two files named in one folder may still lead
// through different links. A part that both ways pass is named once, under the definition
// file.
TEST(PolicyProblems, AsksEachFilesWayAndNamesASharedPartOnce) {
  struct Case {
    const char* label;
    OthersMayWrite definitions_folder;
    OthersMayWrite references_folder;
    std::vector<std::string> named;  // the files whose problem names the folder
  };
  // A folder that both ways pass gives one entry, under Vantorel.cfg. An answer of kUnknown for
  // the reference file neither adds a problem nor takes away the one found for the definition
  // file.
  const Case cases[] = {
      {"only the reference file's way",
       OthersMayWrite::kNo,
       OthersMayWrite::kYes,
       {"Brenmoor.cfg"}},
      {"both ways", OthersMayWrite::kYes, OthersMayWrite::kYes, {"Vantorel.cfg"}},
      {"the reference file's way could not tell",
       OthersMayWrite::kYes,
       OthersMayWrite::kUnknown,
       {"Vantorel.cfg"}},
      {"neither", OthersMayWrite::kNo, OthersMayWrite::kNo, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    // The files themselves are closed to others and the row is clean, so any problem that appears
    // must concern a folder. The loop below relies on this when it expects the same kind and name
    // of each.
    disk.files["defs"] = {"A INT 1 0\n", std::string::npos, OthersMayWrite::kNo,
                          c.definitions_folder};
    disk.files["refs"] = {kReferences, std::string::npos, OthersMayWrite::kNo, c.references_folder};
    const Policy outcome = ReadToTheEnd(FakePaths(), {}, disk.Opener());
    EXPECT_EQ(outcome.definitions_file.folder_writable, c.definitions_folder);
    EXPECT_EQ(outcome.references_file.folder_writable, c.references_folder);
    std::vector<std::string> named;
    for (const PolicyProblem& problem : outcome.problems) {
      EXPECT_EQ(problem.kind, ProblemKind::kWritableByOthers);
      EXPECT_EQ(problem.name, ".");
      named.push_back(problem.file);
    }
    // Compares the list in order and length, so a folder named twice fails as well as one named
    // under the wrong file.
    EXPECT_EQ(named, c.named);
  }
}

// A check keeps only the first of many problems, but who may write the policy comes first.
TEST(PolicyProblems, ACheckKeepsWhoMayWriteBeforeManyBadRows) {
  // 60 rows stay below the 63 that a check reads, so all of them count and no message about extra
  // rows mixes in. They make 120 problems, more than a check keeps.
  std::string definitions;
  // Two problems a row: no number, no ignore flag.
  for (int n = 1; n <= 60; ++n) {
    definitions += "R" + std::to_string(n) + " INT x 7\n";
  }
  FakeDisk disk;
  disk.files["defs"] = {definitions, std::string::npos, OthersMayWrite::kNo, OthersMayWrite::kYes};
  // The reference file is writable too, but its problem belongs after the definitions' rows. That
  // is why the second kept problem, checked below, is already a bad number from row R1.
  disk.files["refs"] = {kReferences, std::string::npos, OthersMayWrite::kYes, OthersMayWrite::kYes};
  disk.files["status"] = {"R1 : 1\n"};
  const CheckOutcome outcome = test::CheckFakeDisk(disk, TimeZone::Fixed(0), kNow);
  // Must stop the test on failure, because the lines below index the list directly. The size
  // equals the limit exactly, and the rest is counted as omitted.
  ASSERT_EQ(outcome.policy_problems.size(), kKeptPolicyProblems);
  EXPECT_GT(outcome.policy_problems_omitted, 0u);
  EXPECT_EQ(outcome.policy_problems[0].kind, ProblemKind::kWritableByOthers);
  EXPECT_EQ(outcome.policy_problems[0].name, ".");
  EXPECT_EQ(outcome.policy_problems[1].kind, ProblemKind::kNumber);
}

// Without both files whole there is nothing to vouch for: the status says so, and the text
// form prints nothing, leaving the reason to the diagnostics. A file past a limit is as
// unreadable as in a check, also where a check would not read it, past the table's last row.
TEST(PolicyProblems, AFileThatCannotBeReadListsNoProblems) {
  struct Case {
    const char* label;
    std::optional<FakeFile> definitions;
    std::optional<FakeFile> references;
    bool definitions_read;
    bool references_read;
    ReadLimits limits = {};
    std::optional<std::string> reason = {};  // of the file not read, when it is a limit
  };
  // One byte more than the 16 that the cases allow, so it is the shortest token that must be
  // refused.
  const std::string token17(17, 't');
  // Has a problem of its own, the flag x. Where the reference file is the unreadable one, this
  // shows that problems found in the good file are held back too.
  const FakeFile bad_defs{"Mode STR Normal x\n"};
  const FakeFile refs{kReferences};
  // The break-off points lie inside the text: 20 bytes end within the second row, whose
  // predecessor takes 18, and 25 bytes end within the second key. In the last case the 40 bytes
  // hold the definitions' 18 but not the references' 59, so one pair of limits refuses just one
  // file.
  const Case cases[] = {
      {"no definition file", std::nullopt, refs, false, true},
      {"no reference file", bad_defs, std::nullopt, true, false},
      {"a definition file that breaks off", FakeFile{"Mode STR Normal 0\nMax INT 1 0\n", 20}, refs,
       false, true},
      {"a reference file that breaks off", bad_defs, FakeFile{kReferences, 25}, true, false},
      {"a definition token past the limit", FakeFile{"Mode STR " + token17 + " 0\n"}, refs, false,
       true, ReadLimits{16, 1000}, "a token longer than 16 bytes"},
      {"a token past the limit beyond the last row a check reads",
       FakeFile{Rows(70) + "Mode STR " + token17 + " 0\n"}, refs, false, true,
       ReadLimits{16, 10000}, "a token longer than 16 bytes"},
      {"a reference file past the limit", bad_defs, refs, true, false, ReadLimits{16, 40},
       "larger than 40 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    if (c.definitions) {
      disk.files["defs"] = *c.definitions;
    }
    if (c.references) {
      disk.files["refs"] = *c.references;
    }
    MessageLog messages(0);
    // Called directly, since ReadToTheEnd has no way to pass limits.
    const Policy outcome = LoadPolicy(FakePaths(), {}, messages, kNow, disk.Opener(),
                                      PolicyReading::kToTheEnd, c.limits);
    // An unreadable file outranks bad rows: even with bad_defs, whose flag is wrong, the status is
    // kExitInputUnreadable and not kExitDataError.
    EXPECT_EQ(PolicyProblemsStatus(outcome), kExitInputUnreadable);
    EXPECT_TRUE(outcome.problems.empty());
    if (c.reason) {
      // Picks the file that was not read. The cases with a reason each have exactly one such file.
      EXPECT_EQ((c.definitions_read ? outcome.references_file : outcome.definitions_file).reason,
                c.reason);
    }
    EXPECT_EQ(outcome.definitions_file.state == FileState::kRead, c.definitions_read);
    EXPECT_EQ(outcome.references_file.state == FileState::kRead, c.references_read);
    for (const FileOutcome& file : {outcome.definitions_file, outcome.references_file}) {
      // A reason and a failed reading go together in both directions: a file that was read must
      // not carry one, and a file that was not must say why.
      EXPECT_EQ(file.reason.has_value(), file.state != FileState::kRead) << file.message_name;
    }
    test::StringOutput out;
    WritePolicyProblemsReport(outcome, out);
    EXPECT_EQ(out.text(), "");
  }
}

// What the check and --check-definitions record of a file they read: whether it was read, and if
// not the limit it passed, the system's reason, or EIO's when the reader gave up without one.
TEST(OpenReadAndRecord, RecordsWhetherAndWhyAFileWasRead) {
  struct Case {
    const char* label;
    std::optional<FakeFile> file;  // nothing: no file at the path
    bool accepted;                 // what the reader makes of text read whole
    FileState state;
    std::optional<std::string> reason;
    PassedLimit passed = PassedLimit::kNone;  // what the reader says it went past
  };
  const Case cases[] = {
      {"read whole", FakeFile{"Mode STR On 0\n"}, true, FileState::kRead, std::nullopt},
      {"missing", std::nullopt, true, FileState::kUnreadable, platform::ErrorText(ENOENT)},
      {"breaking off", FakeFile{"Mode STR On 0\n", 4}, true, FileState::kUnreadable,
       platform::ErrorText(EIO)},
      {"refused by its reader", FakeFile{"Mode STR On 0\n"}, false, FileState::kUnreadable,
       platform::ErrorText(EIO)},
      {"a token past its limit", FakeFile{"Mode STR On 0\n"}, false, FileState::kUnreadable,
       "a token longer than 2 KiB", PassedLimit::kPiece},
      {"past the file's limit", FakeFile{"Mode STR On 0\n"}, false, FileState::kUnreadable,
       "larger than 3 MiB", PassedLimit::kFile},
  };
  // 2048 bytes and 3145728 bytes, which the reasons must print as 2 KiB and 3 MiB. The texts here
  // have 14 bytes and come nowhere near them; the reader just claims to have passed a limit, so
  // these cases test the recording and not the counting.
  const ReadLimits limits{2048, std::uint64_t{3} << 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    if (c.file) {
      disk.files["defs"] = *c.file;
    }
    FileOutcome file = NewFileOutcome("defs", "Vantorel.cfg", true);
    const PassedLimit passed =
        OpenReadAndRecord(file, disk.Opener(), limits, [&](ByteSource& in, PassedLimit& limit) {
          char buffer[64];
          while (in.Read(buffer, sizeof buffer) == sizeof buffer) {
          }
          limit = c.passed;
          return !in.failed() && c.accepted;
        });
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(file.state, c.state);
    EXPECT_EQ(file.reason, c.reason);
    // Text in memory has no time.
    EXPECT_EQ(file.modified, std::nullopt);
  }
}

// Turns a digest into text so that it can be compared with the output of Sha256sum and read in a
// failure message. A missing digest stays missing and so equals no text, not even an empty one.
std::optional<std::string> HexOf(const std::optional<Sha256Digest>& digest) {
  return digest ? std::optional(HexText(*digest)) : std::nullopt;
}

// The digest that names the file in the reports is of the bytes the check read, and of the
// whole file, as sha256sum gives it, also when its reader stopped before the end; a file not
// read whole has none.
TEST(OpenReadAndRecord, HashesTheWholeFileAsRead) {
  const std::string rows = Rows(5);
  // 288894 bytes: far above the 4096 of the last case, and well within the 3 MiB of the others.
  const std::string large = Rows(20000);  // past a read block
  // The text is held by reference, so the large one is not copied into every case that uses it;
  // the strings must live as long as the cases do.
  struct Case {
    const char* label;
    const std::string& text;
    std::size_t fail_after;    // the file's bytes that can be read, as FakeFile takes it
    std::size_t reader_takes;  // bytes, in pieces of 7, before it says it is done
    bool accepted;
    std::uint64_t largest_file;
    bool digested;  // whether the text's digest is recorded
  };
  const std::string empty;
  constexpr std::size_t kAll = std::string::npos;
  constexpr std::uint64_t kPlenty = std::uint64_t{3} << 20;
  // A digest needs three things: the reader accepts, the rest of the file can be read, and the
  // file stays within its limit. After a reader that stops at 70 bytes, the remaining bytes still
  // have to be read for the hash, so a failure at byte 1000 or a limit of 4096 leaves no digest
  // though the reader itself was content.
  const Case cases[] = {
      {"read whole", rows, kAll, rows.size(), true, kPlenty, true},
      {"an empty file", empty, kAll, 0, true, kPlenty, true},
      {"larger than a read block", large, kAll, large.size(), true, kPlenty, true},
      {"its reader stopping before the end", large, kAll, 70, true, kPlenty, true},
      {"breaking off under its reader", rows, 4, rows.size(), true, kPlenty, false},
      {"breaking off after its reader stopped", large, 1000, 70, true, kPlenty, false},
      {"refused by its reader", rows, kAll, rows.size(), false, kPlenty, false},
      {"past the file's limit after its reader stopped", large, kAll, 70, true, 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDisk disk;
    disk.files["defs"] = FakeFile{c.text, c.fail_after};
    FileOutcome file = NewFileOutcome("defs", "Vantorel.cfg", true);
    OpenReadAndRecord(file, disk.Opener(), {2048, c.largest_file},
                      [&](ByteSource& in, PassedLimit&) {
                        char buffer[7];
                        // Takes pieces of 7 until it has enough: 70 bytes are ten full pieces. The
                        // 55 bytes of `rows` are seven full pieces and one of 6, which ends the
                        // loop as a short read. With 0 to take it reads nothing at all, and the
                        // empty file still gets its digest.
                        for (std::size_t taken = 0; taken < c.reader_takes;) {
                          const std::size_t got = in.Read(buffer, sizeof buffer);
                          taken += got;
                          if (got < sizeof buffer) {
                            break;
                          }
                        }
                        return !in.failed() && c.accepted;
                      });
    EXPECT_EQ(HexOf(file.sha256),
              c.digested ? std::optional(test::Sha256sum(c.text)) : std::nullopt);
  }
}

// A check reads the definitions only up to the first row past the table's limit, and a fleet
// reads the policy once: either way each file's digest is the file's own.
TEST(LoadPolicy, NamesEachFileByItsDigest) {
  // 80 rows are more than the 63 a check reads, so a digest of just the part that was used would
  // differ from that of the whole text.
  const std::string definitions = Rows(80);
  FakeDisk disk;
  disk.files["defs"] = {definitions};
  disk.files["refs"] = {kReferences};
  MessageLog messages(0);
  const Policy policy = LoadPolicy(FakePaths(), {}, messages, kNow, disk.Opener());
  EXPECT_EQ(HexOf(policy.definitions_file.sha256), test::Sha256sum(definitions));
  EXPECT_EQ(HexOf(policy.references_file.sha256), test::Sha256sum(kReferences));
  // The check's outcome carries them into every report.
  const CheckOutcome outcome = test::CheckFakeDisk(disk, TimeZone::Fixed(0), kNow);
  EXPECT_EQ(outcome.file(InputKind::kDefinitions).sha256, policy.definitions_file.sha256);
  EXPECT_EQ(outcome.file(InputKind::kReferences).sha256, policy.references_file.sha256);
  // The disk has no status file, so there is nothing to hash. The policy files' digests do not
  // depend on it.
  EXPECT_EQ(outcome.file(InputKind::kStatus).sha256, std::nullopt);

  // One missing file must not cost the other its digest, so the definitions' is checked again
  // after the references are gone.
  disk.files.erase("refs");
  const Policy without = LoadPolicy(FakePaths(), {}, messages, kNow, disk.Opener());
  EXPECT_EQ(without.references_file.sha256, std::nullopt);
  EXPECT_EQ(HexOf(without.definitions_file.sha256), test::Sha256sum(definitions));

  // A form that names no policy spares the hashing, and reads no further for it.
  disk.files["refs"] = {kReferences};
  // Leaving out the hash must change nothing else: the definition file still counts as read, and
  // the table has as many rows as the one loaded with digests.
  const Policy unhashed = LoadPolicy(FakePaths(), {}, messages, kNow, disk.Opener(),
                                     PolicyReading::kForCheck, {}, PolicyDigest::kNone);
  EXPECT_EQ(unhashed.definitions_file.sha256, std::nullopt);
  EXPECT_EQ(unhashed.references_file.sha256, std::nullopt);
  EXPECT_EQ(unhashed.definitions_file.state, FileState::kRead);
  EXPECT_EQ(unhashed.table.size(), policy.table.size());
}

// A file's time is recorded in whole seconds, the second it began in, also before 1970.
TEST(OpenReadAndRecord, RecordsTheSecondAFileWasModifiedIn) {
  struct Case {
    std::int64_t seconds;
    long nanoseconds;
    std::int64_t modified;
  };
  // The fraction counts forward from the second, also before 1970: -2 s and 500000000 ns is the
  // moment -1.5 s, which lies in the second that began at -2. Cutting the fraction off toward zero
  // would give -1. At the other end, 999999999 ns must not round up to the next second.
  const Case cases[] = {
      {kNow, 0, kNow}, {kNow, 999999999, kNow}, {-2, 500000000, -2},  // 1.5 seconds before 1970
  };
  // One file serves all cases, because each turn sets its times anew before reading it.
  const test::ScopedTempDir folder;
  const std::string path = folder.Stage("Vantorel.cfg", "Mode STR On 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
    // utimensat takes the access time first and the modification time second. Both get the same
    // value, and the second is the one under test.
    const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FileOutcome file = NewFileOutcome(path, "Vantorel.cfg", true);
    // The reader accepts without taking a byte, and the file still counts as read and has its time
    // recorded.
    OpenReadAndRecord(file, OpenFile, {}, [](ByteSource&, PassedLimit&) { return true; });
    EXPECT_EQ(file.state, FileState::kRead);
    EXPECT_EQ(file.modified, c.modified);
  }
}

}  // namespace
}  // namespace halvecote
