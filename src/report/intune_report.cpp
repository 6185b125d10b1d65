/*
 * Turns the outcome of a check, or the rows of a policy, into one line of ASCII JSON. The
 * discovery output gives each setting a text, and the rules file gives each setting the fixed text
 * that passes. Both take their setting names from IntuneSettingNames, which numbers repeated names
 * by position, so the two agree only when they are given the same names in the same order.
 * IntuneJson holds the whole document in memory until WriteLine, which has to come after the
 * outermost object is closed.
 */
#include "report/intune_report.hpp"

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <set>
#include <utility>

#include "base/numbers.hpp"
#include "base/reference_names.hpp"
#include "base/unicode.hpp"
#include "report/status_failure.hpp"

namespace halvecote {

namespace {

constexpr std::size_t kLongestProblemText = 1000;

// `text` as valid UTF-8 of at most `limit` bytes, cut with "..." at a character's start.
std::string Shown(std::string_view text, std::size_t limit) {
  // Repair comes before the cut, because U+FFFD takes three bytes where a bad byte took one: text
  // cut first could grow past the limit again.
  return CutUtf8(ValidUtf8(text), limit);
}

// A name as a setting's name: a key that Intune shows in its lists, so no control characters.
std::string SettingName(std::string_view name) {
  std::string setting = Shown(name, kLongestSettingName);
  // One byte replaces one byte, so the name stays within its limit. Bytes from 0x80 up belong to
  // longer characters and are left; without the unsigned cast they could be negative and pass for
  // control characters.
  for (char& c : setting) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return setting;
}

std::string Plural(std::size_t count, std::string_view one) {
  std::string text = std::to_string(count);
  text.append(" ").append(one);
  if (count != 1) {
    text.append("s");
  }
  return text;
}

// "None", or why the check was not made: each file the check needed and did not get.
std::string CheckProblemValue(const CheckOutcome& outcome) {
  if (outcome.conclusive) {
    return std::string(kIntuneNone);
  }
  std::string text;
  for (const FileOutcome& file : outcome.files) {
    // A status file left unread for want of definitions says nothing of its own.
    if (!file.needed || file.state == FileState::kRead || file.state == FileState::kNotRead) {
      continue;
    }
    if (!text.empty()) {
      text.append("; ");
    }
    // The status file is known by its address, so the loop must take its files by reference: a
    // copy would never match.
    const std::optional<std::string> why =
        &file == &outcome.file(InputKind::kStatus) ? StatusFailureText(outcome) : std::nullopt;
    // A reason recorded for the file itself wins over the status text, and is then told as "cannot
    // read <path>: <reason>".
    if (why && !file.reason) {
      text.append("status dump ").append(file.shown_path).append(" ").append(*why);
    } else {
      text.append("cannot read ").append(file.shown_path);
      if (file.reason) {
        text.append(": ").append(*file.reason);
      }
    }
  }
  // If every file was passed over, the fallback stands in. No text built here reads "None", so a
  // check that was not made cannot satisfy the rule.
  return Shown(text.empty() ? "the check was not made" : text, kLongestProblemText);
}

// "None", or the count of the policy's problems and as many of them as fit.
std::string PolicyProblemsValue(const CheckOutcome& outcome) {
  // Omitted problems count too: 3 listed and 40 omitted read "43 problems:", followed by the 3.
  const std::size_t count = outcome.policy_problems.size() + outcome.policy_problems_omitted;
  if (count == 0) {
    return std::string(kIntuneNone);
  }
  std::string text = Plural(count, "problem");
  text.append(":");
  for (const PolicyProblem& problem : outcome.policy_problems) {
    // Strictly greater, so that a list stopped here is too long and ends in "..." after the cut.
    // Stopping at exactly 1000 bytes would drop the remaining problems without a sign.
    if (text.size() > kLongestProblemText) {
      break;
    }
    text.append(&problem == &outcome.policy_problems.front() ? " " : "; ");
    text.append(problem.file);
    if (problem.line > 0) {
      text.append(":").append(std::to_string(problem.line));
    }
    text.append(": ").append(problem.name).append(": ").append(problem.problem);
  }
  return Shown(text, kLongestProblemText);
}

// What a row that fails reads: its value and how it differs from the desired one.
std::string Finding(const RowOutcome& row) {
  if (!row.actual) {
    return "no status line";
  }
  // Each text is cut by itself. Cutting the joined sentence instead could let a long value push
  // out the words that say what is wrong.
  std::string text = Shown(*row.actual, kLongestShownText);
  const std::string desired = Shown(row.desired, kLongestShownText);
  switch (row.reason) {
    case Reason::kAboveMaximum:
      return text.append(", above the maximum ").append(desired);
    case Reason::kNotANumber:
      return text.append(", no whole number of 32 bits to compare with the maximum ")
          .append(desired);
    case Reason::kDiffers:
      return text.append(", not ").append(desired);
    case Reason::kLowerVersion:
      return text.append(", lower than ").append(desired);
    case Reason::kHigherVersion:
      return text.append(", higher than ").append(desired);
    case Reason::kBeforeThreshold: {
      // Both the moments and their threshold text may be absent; the desired text as written then
      // takes their place.
      const DateMoments* moments = row.moments.get();
      text.append(", before ");
      return text.append(moments && moments->threshold_text ? *moments->threshold_text : desired);
    }
    case Reason::kUnreadableTime:
      return text.append(", no time in the month/day/year layout");
    case Reason::kNoThreshold:
      return text.append(", and the days ").append(desired).append(" give no moment");
    case Reason::kUnsupportedType:
      return text.append(", under a type that is none of INT, STR, D_T and VER");
    case Reason::kNone:
    case Reason::kNoStatusLine:
    case Reason::kIgnoreFlag:
    case Reason::kEmptyValue:
      break;
  }
  return text;
}

// What a row's setting should be, as its rule's description says it; the desired text no
// longer than a name, since the rules file is the smaller of the two.
std::string DesiredText(const AttributeRecord& row) {
  std::string desired = Shown(row.desired, kLongestSettingName);
  // Tested ahead of the switch, so that the type of such a row is not consulted.
  if (row.unsupported_type) {
    return "of a type that the check knows (INT, STR, D_T or VER)";
  }
  switch (row.type) {
    case ValueType::kInt:
      return "at most " + desired;
    case ValueType::kStr:
      return desired;
    case ValueType::kVer:
      // The lookup takes the whole desired text; the cut copy is for showing only.
      if (FindReferenceField(row.desired) != nullptr) {
        return "the reference version " + desired + " of the device's reference version file";
      }
      return "version " + desired;
    case ValueType::kDt:
      break;
  }
  // Only D_T rows get here. The days are counted from the check: -7 reads "within the last 7
  // days", 0 "no earlier than the check", 5 "at least 5 days after the check".
  const std::optional<std::int32_t> days = ToInt(row.desired);
  if (!days) {
    return "a time within " + desired + " days, which is no number";
  }
  // Widened to 64 bits before the sign is turned, since -2147483648 has no positive counterpart in
  // 32 bits.
  if (*days < 0) {
    // Said of the magnitude: -3650 is "within the last 3650 days".
    return "a time within the last " + std::to_string(-static_cast<std::int64_t>(*days)) + " days";
  }
  if (*days == 0) {
    return "a time no earlier than the check";
  }
  return "a time at least " + std::to_string(*days) + " days after the check";
}

// Written as it is made, then handed on whole: both documents are small. Beside
// json_report.cpp the one file that includes the JSON library, whose writer is not shared:
// this form writes ASCII, that one UTF-8.
class IntuneJson {
 public:
  IntuneJson() : writer_(buffer_) {}

  IntuneJson& Key(std::string_view key) {
    // Repaired first because the writer decodes the bytes in order to escape them, and stops at a
    // sequence that is no UTF-8. The explicit size keeps a zero byte from ending the text early.
    const std::string valid = ValidUtf8(key);
    writer_.Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
    return *this;
  }
  IntuneJson& String(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    writer_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
    return *this;
  }
  IntuneJson& Member(std::string_view key, std::string_view text) { return Key(key).String(text); }
  IntuneJson& StartObject() {
    writer_.StartObject();
    return *this;
  }
  IntuneJson& EndObject() {
    writer_.EndObject();
    return *this;
  }
  IntuneJson& StartArray() {
    writer_.StartArray();
    return *this;
  }
  IntuneJson& EndArray() {
    writer_.EndArray();
    return *this;
  }
  void WriteLine(TextOutput& out) {
    out.WriteLine(std::string_view(buffer_.GetString(), buffer_.GetSize()));
  }

 private:
  // Declared before writer_, which refers to it: members are destroyed in reverse order, so the
  // buffer outlasts its writer.
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer_;
};

std::vector<std::string> RowNames(const CheckOutcome& outcome) {
  // The names must come from the same list that WriteIntuneDiscovery then walks: the rows after a
  // check that was made, the unchecked names otherwise.
  if (!outcome.conclusive) {
    return outcome.unchecked_names;
  }
  std::vector<std::string> names;
  names.reserve(outcome.rows.size());
  for (const RowOutcome& row : outcome.rows) {
    names.push_back(row.name);
  }
  return names;
}

// The texts are written into the buffer during the call, so the views need not outlive it. The
// operand is the only part that a device's value is compared with.
void WriteRule(IntuneJson& json, std::string_view setting, std::string_view operand,
               std::string_view more_info_url, std::string_view title,
               std::string_view description) {
  json.StartObject()
      .Member("SettingName", setting)
      .Member("Operator", "IsEquals")
      .Member("DataType", "String")
      .Member("Operand", operand)
      .Member("MoreInfoUrl", more_info_url)
      .Key("RemediationStrings")
      .StartArray()
      .StartObject()
      .Member("Language", "en_US")
      .Member("Title", title)
      .Member("Description", description)
      .EndObject()
      .EndArray()
      .EndObject();
}

}  // namespace

std::vector<std::string> IntuneSettingNames(std::span<const std::string> names) {
  // Starting with the two fixed settings turns a row named "CheckProblem" into "CheckProblem#2"
  // rather than a second key of the same name.
  std::set<std::string, std::less<>> taken = {std::string(kCheckProblemSetting),
                                              std::string(kPolicyProblemsSetting)};
  std::vector<std::string> settings;
  settings.reserve(names.size());
  for (const std::string& name : names) {
    const std::string base = SettingName(name);
    std::string setting = base;
    // Compared after the cut, so two long names that differ only in their lost ends are numbered
    // as well. The suffix is added to the cut name, where no later cut can remove it. Every result
    // is taken in turn: "A", "A", "A#2" become "A", "A#2", "A#2#2".
    for (std::size_t occurrence = 2; taken.contains(setting); ++occurrence) {
      setting = base + "#" + std::to_string(occurrence);
    }
    taken.insert(setting);
    settings.push_back(std::move(setting));
  }
  return settings;
}

std::string IntuneRowValue(const RowOutcome& row, bool report_newer) {
  switch (row.state) {
    case RowState::kIgnored:
    case RowState::kCompliant:
      return std::string(kIntuneCompliant);
    case RowState::kNewer:
      // A newer version is held against the device only on request; otherwise it reads the same as
      // a compliant row.
      return report_newer ? Finding(row) : std::string(kIntuneCompliant);
    case RowState::kOlder:
      break;
  }
  return Finding(row);
}

void WriteIntuneDiscovery(const CheckOutcome& outcome, bool report_newer, TextOutput& out) {
  IntuneJson json;
  json.StartObject()
      .Member(kCheckProblemSetting, CheckProblemValue(outcome))
      .Member(kPolicyProblemsSetting, PolicyProblemsValue(outcome));
  const std::vector<std::string> names = RowNames(outcome);
  const std::vector<std::string> settings = IntuneSettingNames(names);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    json.Key(settings[i]);
    // After a check that was made, settings[i] belongs to rows[i], as RowNames keeps their order.
    // Otherwise the settings follow the unchecked names, and the rows must not be indexed by them.
    json.String(outcome.conclusive ? IntuneRowValue(outcome.rows[i], report_newer)
                                   : std::string("not checked"));
  }
  json.EndObject().WriteLine(out);
}

void WriteIntuneRules(std::span<const AttributeRecord> rows, std::string_view more_info_url,
                      TextOutput& out) {
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const AttributeRecord& row : rows) {
    names.push_back(row.name);
  }
  // The order of the rows decides which of two equal names gets "#2". Sorting them here alone
  // would pair a rule with the other row's value.
  const std::vector<std::string> settings = IntuneSettingNames(names);
  IntuneJson json;
  json.StartObject().Key("Rules").StartArray();
  WriteRule(json, kCheckProblemSetting, kIntuneNone, more_info_url,
            "The anti-malware status could not be checked",
            "CheckProblem must be None: the device's anti-malware status dump and its policy "
            "must be readable, and the dump current. This device: {ActualValue}");
  WriteRule(json, kPolicyProblemsSetting, kIntuneNone, more_info_url,
            "The anti-malware policy has problems",
            "PolicyProblems must be None: the policy files must be sound, and writable by the "
            "administrators alone. This device: {ActualValue}");
  // An INT row "Age" with the desired text 7 gives "The anti-malware status Age must be at most
  // 7." The desired text appears only in the description; the operand is "Compliant" for every
  // row, since the device has already judged it.
  for (std::size_t i = 0; i < settings.size(); ++i) {
    std::string title = settings[i];
    title.append(" is not compliant");
    std::string description = "The anti-malware status ";
    description.append(settings[i]).append(" must be ").append(DesiredText(rows[i]));
    description.append(". This device: {ActualValue}");
    WriteRule(json, settings[i], kIntuneCompliant, more_info_url, title, description);
  }
  json.EndArray().EndObject().WriteLine(out);
}

}  // namespace halvecote
