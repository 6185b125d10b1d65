/*
 * Checks the two halves that a custom compliance policy in Intune works with: the settings a
 * device reports after a check, and the rules that judge them. Outcomes come from OutcomeBuilder
 * and policy rows from Record; Discovery and Rules capture what the writers put out as a string,
 * which is then parsed and compared with the expected JSON. Both halves name their settings alike,
 * two fixed ones first and then one for each row, since a setting and its rule meet by name. The
 * last test holds both texts to their size limits.
 */
#include "report/intune_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/outcome_builder.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

using Json = nlohmann::ordered_json;
using test::OutcomeBuilder;

// Returns the raw text and not the parsed object, because parsing would undo the escapes and hide
// a line feed in the wrong place; the tests look at the bytes first and parse afterwards.
std::string Discovery(const CheckOutcome& outcome, bool report_newer = false) {
  return test::Written([&](TextOutput& out) { WriteIntuneDiscovery(outcome, report_newer, out); });
}

std::string Rules(const std::vector<AttributeRecord>& rows,
                  const std::string& url = "https://help.example/av") {
  return test::Written([&](TextOutput& out) { WriteIntuneRules(rows, url, out); });
}

// Sets the three fields that the tests vary; the others keep the defaults of AttributeRecord. A
// row of an unsupported type is made by setting unsupported_type on the result.
AttributeRecord Record(std::string name, ValueType type, std::string desired) {
  AttributeRecord record;
  record.name = std::move(name);
  record.type = type;
  record.desired = std::move(desired);
  return record;
}

// Every byte is ASCII, so that no code page between the program and Intune changes a thing.
bool IsAscii(const std::string& text) {
  for (const char c : text) {
    // A plain char may be signed, and then a byte such as 0xC3 would be negative and pass as
    // smaller than 0x80; the cast makes it 195.
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

TEST(IntuneSettingNames, AreUniqueAndShownAsText) {
  const std::string long_name(100, 'n');
  const std::string accents(50, 'x');
  std::string e_acutes;
  // Fifty characters of two bytes make 100 bytes, past the longest name of 80. A cut at 77 bytes
  // would fall inside the 39th character, so 38 are kept: 76 bytes, or 79 with the three dots.
  for (int i = 0; i < 50; ++i) {
    e_acutes += "\xC3\xA9";
  }
  std::string cut_e_acutes;
  for (int i = 0; i < 38; ++i) {
    cut_e_acutes += "\xC3\xA9";
  }
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::string> settings;
  };
  // A counter starts at 2 and rises until the name is free: with A#2 taken by the first row, the
  // third row's A becomes A#3. Names are repaired and cut before they are compared, which is why
  // "t?" meets a t with a control character. The counter follows the cut, so the second long name
  // has 82 bytes. The literals with \xFF are split because the hex escape would take the b after
  // it as one more digit.
  const Case cases[] = {
      {"names stand as they are", {"RealTimeShield", "Ünïcode"}, {"RealTimeShield", "Ünïcode"}},
      {"a repeated name is counted on", {"A", "B", "A", "A"}, {"A", "B", "A#2", "A#3"}},
      {"the settings that are no row come first",
       {"CheckProblem", "PolicyProblems"},
       {"CheckProblem#2", "PolicyProblems#2"}},
      {"a counted name already taken is passed over", {"A#2", "A", "A"}, {"A#2", "A", "A#3"}},
      {"no UTF-8 and control characters",
       {"a\xFF"
        "b",
        "t\x01\x7F"},
       {"a\xEF\xBF\xBD"
        "b",
        "t??"}},
      {"a control character's name meets a question mark's", {"t?", "t\x01"}, {"t?", "t?#2"}},
      {"a long name is cut, and two that are cut alike told apart",
       {long_name, long_name + "x"},
       {std::string(77, 'n') + "...", std::string(77, 'n') + "...#2"}},
      {"a cut falls between characters", {e_acutes}, {cut_e_acutes + "..."}},
      {"a name of 80 bytes stays whole", {std::string(80, 'k')}, {std::string(80, 'k')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IntuneSettingNames(c.names), c.settings);
  }
}

TEST(IntuneRowValue, IsCompliantOrWhatIsWrong) {
  // State and reason are set by hand, so nothing here judges the values against each other.
  // Threshold applies to the row before it, Scan, whose -3 days lead from a check at
  // 2026-12-13T09:05:03Z back to the 10th at the same time of day.
  const CheckOutcome outcome =
      OutcomeBuilder()
          .Row("Limit", ValueType::kInt, "10", "10", RowState::kCompliant)
          .Row("Skipped", ValueType::kStr, "On", "Off", RowState::kIgnored, Reason::kIgnoreFlag)
          .Row("Emptied", ValueType::kStr, "On", "", RowState::kIgnored, Reason::kEmptyValue)
          .Row("Items", ValueType::kInt, "10", "12", RowState::kOlder, Reason::kAboveMaximum)
          .Row("Garbled", ValueType::kInt, "10", "lots", RowState::kOlder, Reason::kNotANumber)
          .Row("Shield", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
          .Row("Engine", ValueType::kVer, "1.1.24090.11", "1.1.24080.9", RowState::kOlder,
               Reason::kLowerVersion)
          .Row("Platform", ValueType::kVer, "4.18", "4.19", RowState::kNewer,
               Reason::kHigherVersion)
          .Row("Missing", ValueType::kStr, "On", std::nullopt, RowState::kOlder,
               Reason::kNoStatusLine)
          .Row("Scan", ValueType::kDt, "-3", "11/29/2026 2:15:00 AM", RowState::kOlder,
               Reason::kBeforeThreshold)
          .Threshold(1796893503, "2026-12-10T09:05:03+00:00")
          .Row("Boot", ValueType::kDt, "-3", "yesterday", RowState::kOlder, Reason::kUnreadableTime)
          .Row("Far", ValueType::kDt, "99999999", "1/1/2026 1:00:00 AM", RowState::kOlder,
               Reason::kNoThreshold)
          .Row("Odd", ValueType::kInt, "5", "3", RowState::kOlder, Reason::kUnsupportedType)
          .Row("Long", ValueType::kStr, "On", std::string(300, 'v'), RowState::kOlder,
               Reason::kDiffers)
          .Build();
  struct Case {
    std::string value;
    // Empty means that the flag changes nothing, and the loop then expects the first text from
    // both calls. Of these rows only Platform, which is newer than its desired version, has a
    // second text.
    std::string with_newer = {};  // with --report-newer, when it differs
  };
  // The words follow the row's reason. Both ignored rows read as Compliant, although their values
  // differ from the desired ones. The value of 300 bytes is cut to 197 and three dots, 200 in all,
  // and the words after it stay whole.
  const Case cases[] = {
      {"Compliant"},
      {"Compliant"},
      {"Compliant"},
      {"12, above the maximum 10"},
      {"lots, no whole number of 32 bits to compare with the maximum 10"},
      {"Off, not On"},
      {"1.1.24080.9, lower than 1.1.24090.11"},
      {"Compliant", "4.19, higher than 4.18"},
      {"no status line"},
      {"11/29/2026 2:15:00 AM, before 2026-12-10T09:05:03+00:00"},
      {"yesterday, no time in the month/day/year layout"},
      {"1/1/2026 1:00:00 AM, and the days 99999999 give no moment"},
      {"3, under a type that is none of INT, STR, D_T and VER"},
      {std::string(197, 'v') + "..., not On"},
  };
  // Cases and rows are matched by index, so a row added without its case has to end the test here,
  // before the loop reads past the end of the array.
  ASSERT_EQ(outcome.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
    SCOPED_TRACE(outcome.rows[i].name);
    EXPECT_EQ(IntuneRowValue(outcome.rows[i], false), cases[i].value);
    EXPECT_EQ(IntuneRowValue(outcome.rows[i], true),
              cases[i].with_newer.empty() ? cases[i].value : cases[i].with_newer);
  }
}

TEST(IntuneDiscovery, NamesEverySettingOnOneAsciiLine) {
  struct Case {
    const char* label;
    CheckOutcome outcome;
    Json settings;
  };
  const Case cases[] = {
      {"a check made: each row's verdict",
       OutcomeBuilder()
           .Row("Shield", ValueType::kStr, "On", "Off", RowState::kOlder, Reason::kDiffers)
           .Row("Limit", ValueType::kInt, "5", "5", RowState::kCompliant)
           .Row("Shield", ValueType::kStr, "On", "On", RowState::kCompliant)
           .Build(),
       {{"CheckProblem", "None"},
        {"PolicyProblems", "None"},
        {"Shield", "Off, not On"},
        {"Limit", "Compliant"},
        {"Shield#2", "Compliant"}}},
      {"a dump missing: why, and every row not checked",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kUnreadable, "No such file or directory")
           .Unchecked("Shield")
           .Unchecked("Limit")
           .Build(),
       {{"CheckProblem", "cannot read /etc/halvecote/Brenmoor.txt: No such file or directory"},
        {"PolicyProblems", "None"},
        {"Shield", "not checked"},
        {"Limit", "not checked"}}},
      {"a stale dump",
       OutcomeBuilder()
           .File(InputKind::kStatus, FileState::kTooOld)
           .Modified(InputKind::kStatus, test::kCheckedAt - 97440)
           .MaxAge(26 * 3600)
           .Unchecked("Shield")
           .Build(),
       {{"CheckProblem",
         "status dump /etc/halvecote/Brenmoor.txt written 27h 4m ago, older than 26h"},
        {"PolicyProblems", "None"},
        {"Shield", "not checked"}}},
      {"no definitions: nothing to name but the check",
       OutcomeBuilder()
           .File(InputKind::kDefinitions, FileState::kUnreadable, "Permission denied")
           .File(InputKind::kStatus, FileState::kNotRead)
           .Build(),
       {{"CheckProblem", "cannot read /etc/halvecote/Vantorel.cfg: Permission denied"},
        {"PolicyProblems", "None"}}},
      {"the policy's problems, counted with those left out",
       OutcomeBuilder()
           .Row("Mode", ValueType::kStr, "On", "On", RowState::kCompliant)
           .PolicyProblem("Vantorel.cfg", 3, "Mode", "the flag 'x' reads as 0")
           .PolicyProblem("Brenmoor.cfg", 0, "/etc/halvecote", "others may write it")
           .PolicyProblemsOmitted(1)
           .Build(),
       {{"CheckProblem", "None"},
        {"PolicyProblems",
         "3 problems: Vantorel.cfg:3: Mode: the flag 'x' reads as 0; Brenmoor.cfg: "
         "/etc/halvecote: others may write it"},
        {"Mode", "Compliant"}}},
      {"texts beyond ASCII are escaped, bytes that are no UTF-8 replaced",
       OutcomeBuilder()
           .Row("État\xFF", ValueType::kStr, "Aktiv", "Aus ü", RowState::kOlder, Reason::kDiffers)
           .Build(),
       {{"CheckProblem", "None"},
        {"PolicyProblems", "None"},
        {"État\xEF\xBF\xBD", "Aus ü, not Aktiv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = Discovery(c.outcome);
    ASSERT_TRUE(out.ends_with("}\n")) << out;
    // The first line feed must be the last byte, so the whole object stands on one line. The fatal
    // check before it makes sure that the text is not empty and that size() - 1 cannot wrap
    // around.
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    EXPECT_TRUE(IsAscii(out)) << out;
    EXPECT_EQ(Json::parse(out), c.settings);
  }
}

TEST(IntuneRules, NameEachSettingWhatItShouldBeAndTheActualValue) {
  AttributeRecord unsupported = Record("Odd", ValueType::kInt, "5");
  // The flag outweighs the type: the record still says kInt with 5, yet its rule must speak of an
  // unknown type and not of a maximum.
  unsupported.unsupported_type = true;
  const std::vector<AttributeRecord> rows = {
      Record("Items", ValueType::kInt, "10"),
      Record("Shield", ValueType::kStr, "On"),
      Record("Engine", ValueType::kVer, "EngineVer"),
      Record("Library", ValueType::kVer, "4.18.2"),
      Record("Updated", ValueType::kDt, "-3650"),
      Record("Now", ValueType::kDt, "0"),
      Record("Ahead", ValueType::kDt, "5"),
      Record("Garbled", ValueType::kDt, "soon"),
      unsupported,
      Record("Shield", ValueType::kStr, "Off"),
  };
  // The two fixed settings come first, so the row at index 0 has its rule at index 2. For D_T rows
  // the sign of the days chooses the words: -3650 looks back, 0 means the check itself, 5 looks
  // ahead, and a text that is no number is quoted as it stands. The second Shield becomes
  // Shield#2, the name that the discovery output gives it too.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CheckProblem",
       "CheckProblem must be None: the device's anti-malware status dump and its policy must be "
       "readable, and the dump current. This device: {ActualValue}"},
      {"PolicyProblems",
       "PolicyProblems must be None: the policy files must be sound, and writable by the "
       "administrators alone. This device: {ActualValue}"},
      {"Items", "The anti-malware status Items must be at most 10. This device: {ActualValue}"},
      {"Shield", "The anti-malware status Shield must be On. This device: {ActualValue}"},
      {"Engine",
       "The anti-malware status Engine must be the reference version EngineVer of the device's "
       "reference version file. This device: {ActualValue}"},
      {"Library",
       "The anti-malware status Library must be version 4.18.2. This device: {ActualValue}"},
      {"Updated",
       "The anti-malware status Updated must be a time within the last 3650 days. This device: "
       "{ActualValue}"},
      {"Now",
       "The anti-malware status Now must be a time no earlier than the check. This device: "
       "{ActualValue}"},
      {"Ahead",
       "The anti-malware status Ahead must be a time at least 5 days after the check. This "
       "device: {ActualValue}"},
      {"Garbled",
       "The anti-malware status Garbled must be a time within soon days, which is no number. "
       "This device: {ActualValue}"},
      {"Odd",
       "The anti-malware status Odd must be of a type that the check knows (INT, STR, D_T or "
       "VER). This device: {ActualValue}"},
      {"Shield#2", "The anti-malware status Shield#2 must be Off. This device: {ActualValue}"},
  };
  const std::string out = Rules(rows);
  EXPECT_EQ(out.find('\n'), out.size() - 1);
  const Json rules = Json::parse(out);
  ASSERT_EQ(rules.size(), 1U);
  ASSERT_EQ(rules["Rules"].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Json& rule = rules["Rules"][i];
    SCOPED_TRACE(expected[i].first);
    const bool row = i >= 2;
    // For the two fixed settings the title is taken over from the rule itself, so only the titles
    // of rows are held to fixed words here.
    const Json title = row ? Json(expected[i].first + " is not compliant")
                           : rule["RemediationStrings"][0]["Title"];
    EXPECT_EQ(
        rule,
        (Json{{"SettingName", expected[i].first},
              {"Operator", "IsEquals"},
              {"DataType", "String"},
              {"Operand", row ? "Compliant" : "None"},
              {"MoreInfoUrl", "https://help.example/av"},
              {"RemediationStrings", Json::array({Json{{"Language", "en_US"},
                                                       {"Title", title},
                                                       {"Description", expected[i].second}}})}}));
  }
}

// The texts from the files are bounded, so that the fullest table, of the longest names and
// values that the readers take, still fits what Intune takes of both halves.
TEST(IntuneLimits, HoldForTheLargestTable) {
  // A character of four bytes written as two \u escapes, six times its size; quotes and
  // backslashes twice theirs.
  std::string widest;
  // Six bytes are added at a time until the text reaches 1 MiB: 174763 rounds, 1048578 bytes.
  // Written as ASCII JSON, the six bytes of a round take sixteen: twelve for the surrogate pair
  // and two each for the quote and the backslash.
  while (widest.size() < std::size_t{1} << 20) {
    widest += "\xF0\x9F\x98\x80\"\\";
  }
  std::vector<AttributeRecord> rows;
  CheckOutcome outcome;
  OutcomeBuilder builder;
  for (int i = 0; i < kMaxAttributes; ++i) {
    // The number stands behind a million equal bytes, so the cut drops it and the names come out
    // alike. Only the counters then tell them apart, and their bytes count towards the limits too.
    const std::string name = widest + std::to_string(i);
    // The alternation brings both kinds of description into the rules: the plain "must be" of a
    // STR row, and the longer one of a D_T row whose days are no number.
    const ValueType type = i % 2 == 0 ? ValueType::kStr : ValueType::kDt;
    rows.push_back(Record(name, type, widest));
    // Both the actual and the desired value are far too long, so each part of "actual, not
    // desired" is filled up to its bound.
    builder.Row(name, ValueType::kStr, widest, widest + "x", RowState::kOlder, Reason::kDiffers);
  }
  for (int i = 0; i < 200; ++i) {
    builder.PolicyProblem("Vantorel.cfg", 1, widest, widest);
  }
  // The scheme with its slashes takes 8 characters, so the address is exactly as long as the
  // longest one allowed.
  const std::string url = "https://" + std::string(kLongestMoreInfoUrl - 8, 'u');
  const std::string rules = Rules(rows, url);
  EXPECT_LE(rules.size(), kIntuneRulesLimit);
  EXPECT_LE(Json::parse(rules)["Rules"].size(), kIntuneMostRules);
  // Parsing folds members of the same name into one, so the count below would fall short of the
  // rows and the two fixed settings if any two cut names had met.
  const std::string settings = Discovery(builder.Build());
  EXPECT_LE(settings.size(), kIntuneOutputLimit);
  // Every row is still a setting of its own.
  EXPECT_EQ(Json::parse(settings).size(), rows.size() + 2);
}

}  // namespace
}  // namespace halvecote
