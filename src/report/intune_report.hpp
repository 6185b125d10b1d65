// The two halves of a custom compliance policy for Intune: the discovery output that the
// device's script returns, and the rules file that the administrator uploads once.
//
// Every row is decided on the device, by the program's own rules, and sent as its result: a
// String setting named after the attribute, "Compliant" when the check does not count the row
// (compliant, ignored, or newer unless --report-newer), else what is wrong, as in "Off, not On"
// or "1.1.24080.9, lower than 1.1.24090.11". Its rule is IsEquals "Compliant". Intune's
// operators on the raw values would judge otherwise than the program does (a 32-bit maximum
// read as a leading number, "4294967295" as 1000, an empty value ignored, a version against a
// reference that changes with every signature update, a time against the device's clock), so
// they only compare the verdict; and the rules never change as the references move.
//
// Two more settings come first: "CheckProblem", "None" when the check was made, else why not
// ("cannot read <path>: <reason>", "status dump <path> written 27h 4m ago, older than 26h"),
// and "PolicyProblems", "None" or the count and first of the policy's problems, since a policy
// others may write cannot decide an all-clear. When the check was not made each row is "not
// checked", so every rule finds its setting and none passes.
//
// Names are texts from the files: bytes that are no UTF-8 become U+FFFD, control characters
// '?', a name is cut to kLongestSettingName bytes, and a name already taken (the two above, or
// a row's name repeated) gets "#2", "#3"... so that both halves name each setting alike.
// Output is ASCII: every other character is written as a \u escape, so that no code page on
// the way (a script's host reading the program's output) can change it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "check/check_outcome.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// The settings that are no row.
inline constexpr std::string_view kCheckProblemSetting = "CheckProblem";
inline constexpr std::string_view kPolicyProblemsSetting = "PolicyProblems";
// What a row's setting reads when it passes, and the two above when there is nothing to say.
inline constexpr std::string_view kIntuneCompliant = "Compliant";
inline constexpr std::string_view kIntuneNone = "None";

// Intune's limits: the script's output, the rules file and its number of rules.
inline constexpr std::size_t kIntuneOutputLimit = std::size_t{1024} * 1024;
inline constexpr std::size_t kIntuneRulesLimit = std::size_t{100} * 1024;
inline constexpr std::size_t kIntuneMostRules = 100;

// The longest a setting name (and a desired text in a rule's remediation text), or a text
// from the files in a setting's value, is kept, in bytes; longer ones are cut and end in
// "...". With them a table's worth of rows stays within both limits, whatever the files hold.
inline constexpr std::size_t kLongestSettingName = 80;
inline constexpr std::size_t kLongestShownText = 200;
// The longest --more-info-url that the rules file takes, and still fits Intune's limit.
inline constexpr std::size_t kLongestMoreInfoUrl = 256;

// The setting names of rows named `names`, in their order, after the two settings above.
std::vector<std::string> IntuneSettingNames(std::span<const std::string> names);

// What a row's setting reads (see above).
std::string IntuneRowValue(const RowOutcome& row, bool report_newer);

// The discovery output of a check: one line of compact JSON, every setting by name.
void WriteIntuneDiscovery(const CheckOutcome& outcome, bool report_newer, TextOutput& out);

// The rules file for the rows of a policy, whose VER rows' desired texts are as written (a
// reference's name, not its version): one rule a setting, in the discovery's order, each with
// `more_info_url` and its remediation text in en_US, which names the setting, what it should
// be and {ActualValue}, the value the device sent.
void WriteIntuneRules(std::span<const AttributeRecord> rows, std::string_view more_info_url,
                      TextOutput& out);

}  // namespace halvecote
