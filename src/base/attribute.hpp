// The plain types of one check: a row of the attribute table, its verdict, and the reference
// versions that version rows name. Everything above this folder speaks in these types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace halvecote {

// The table holds at most this many rows, one per definition.
inline constexpr int kMaxAttributes = 63;

// The comparison kind of a row; the definition file names them INT, D_T, STR and VER.
enum class ValueType { kInt, kDt, kStr, kVer };

// The definition file's keyword of each type, compared exactly.
inline constexpr std::array<std::pair<std::string_view, ValueType>, 4> kValueTypeKeywords{{
    {"INT", ValueType::kInt},
    {"D_T", ValueType::kDt},
    {"STR", ValueType::kStr},
    {"VER", ValueType::kVer},
}};

// The type of a keyword; nothing for an unknown keyword.
constexpr std::optional<ValueType> ParseValueType(std::string_view keyword) {
  for (const auto& [text, type] : kValueTypeKeywords) {
    if (text == keyword) {
      return type;
    }
  }
  return std::nullopt;
}

constexpr std::string_view ValueTypeKeyword(ValueType type) {
  for (const auto& [text, value] : kValueTypeKeywords) {
    if (value == type) {
      return text;
    }
  }
  return {};
}

// kOlder and kNewer are non-compliant; only the version rule gives kNewer.
enum class CheckResult { kOlder, kCompliant, kNewer };

// Why a row is not compliant, or why it was not checked; kNone for a compliant row.
enum class Reason {
  kNone,
  kNoStatusLine,     // no status line named the row
  kAboveMaximum,     // INT: the value exceeds the maximum
  kNotANumber,       // INT: the value or the maximum is no whole number that fits 32 bits
  kDiffers,          // STR: the texts differ
  kLowerVersion,     // VER: the version is lower than desired
  kHigherVersion,    // VER: the version is higher than desired
  kBeforeThreshold,  // D_T: the time is earlier than the threshold
  kUnreadableTime,   // D_T: no time in the month/day/year layout, or one outside the range
  kNoThreshold,      // D_T: the days give no moment
  kIgnoreFlag,       // the definition's flag exempts the row
  kEmptyValue,       // the status file gave the row an empty value
  kUnsupportedType,  // the definition's type keyword is none of the four
};

// What a rule decided for one row.
struct Verdict {
  CheckResult result = CheckResult::kOlder;
  Reason reason = Reason::kNone;
  // D_T rows: the moment the status time had to reach (seconds since the epoch); nothing when
  // the days were unreadable or the moment has no local time.
  std::optional<std::int64_t> threshold;
  // D_T rows: the moment the status time was read as; nothing when it could not be read.
  std::optional<std::int64_t> reading;
};

// A verdict without moments.
constexpr Verdict Decided(CheckResult result, Reason reason = Reason::kNone) {
  Verdict verdict;
  verdict.result = result;
  verdict.reason = reason;
  return verdict;
}

struct AttributeRecord {
  ValueType type = ValueType::kInt;
  std::string name;                   // the key that status lines are matched against
  std::string desired;                // as defined; a VER row holds the resolved reference version
  std::optional<std::string> actual;  // from the status file; nothing when no line named it
  bool ignore = false;                // set by the definition's flag: never checked
  bool emptied = false;  // a status line gave an empty value: never checked, whatever follows
  // The definition's type keyword was none of the four: the row is checked as INT, and fails
  // for that reason rather than for what the INT rule makes of its texts.
  bool unsupported_type = false;

  bool ignored() const { return ignore || emptied; }
};

// Reference versions that VER rows name; an empty text means "not given".
struct ReferenceVersions {
  std::string engine_ver;
  std::string product_ver;
  std::string signature_ver;
  std::string nis_engine_ver;
};

}  // namespace halvecote
