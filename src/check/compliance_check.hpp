// The attribute table and one check run over it.
//
// A ComplianceCheck holds the 63 attribute slots, the reference versions and the paths of the
// three input files. RunCheck fills it in a fixed order, each step relying on the ones before:
//   1. LoadReferenceVersions  (src/input/reference_file.cpp)
//   2. LoadDefinitions        (src/input/definition_file.cpp; resolves VER reference names)
//   3. ReadStatusFile         (src/input/status_file.cpp; matches lines to loaded names)
//   4. EvaluateAll            (this file; dispatches each row to src/rules/)
// The readers write their one-line messages to the output given at construction, in that
// order, so the caller decides where they go. Nothing here is shared between two checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/text_output.hpp"

namespace halvecote {

class ByteSource;
struct StatusLineParts;

inline constexpr int MaxAttributes = 63;

// The comparison kind of a row; the enumerators are the definition file's keywords.
enum class ValueType : std::int32_t { INT = 0, D_T = 1, STR = 2, VER = 3 };

// Older and Newer are non-compliant; only the version rule gives Newer.
enum class CheckResult : std::int32_t { Older = 0, Compliant = 1, Newer = 2 };

struct AttributeRecord {
  std::int32_t index = 0;  // row number in the definition file, from 0
  ValueType type = ValueType::INT;
  std::string name;         // the key that status lines are matched against
  std::string actual;       // value from the status file
  std::string desired;      // definition value; a VER row holds the resolved reference version
  std::int32_t ignore = 0;  // non-zero: Compliant without comparison, never listed
  CheckResult result = CheckResult::Older;
};

// Reference versions that VER rows name; an empty text means "not given".
struct ReferenceVersions {
  std::string EngineVer;
  std::string ProductVer;
  std::string SignatureVer;
  std::string NISEngineVer;
};

// The working copy that one evaluation hands to a rule; rules may change its texts, never
// the slot's.
struct ComparisonItem {
  ValueType type = ValueType::INT;
  std::string desired;
  std::string actual;
  std::string display;  // D_T: the threshold moment, formatted for the report
};

// What ApplyStatusLine made of one status line.
enum class StatusLineOutcome {
  kStored,       // the value went into the first slot of that name
  kUnknownName,  // no loaded row has the name
  kNoColon,      // no ':' follows the name: nothing to split
  kBlank,        // only spaces: nothing to do
};

class ComplianceCheck {
 public:
  // Messages of the readers go to `messages`, which must outlive the check.
  explicit ComplianceCheck(TextOutput& messages);

  // One whole check: the readers in their fixed order, then EvaluateAll. The present moment
  // is taken once, so every D_T row of a run is measured against the same moment; the
  // second form fixes it (seconds since the epoch).
  void RunCheck();
  void RunCheck(std::int64_t now);

  // Decides every loaded row and sets NonCompliantCount. Slots that the definition file did
  // not fill are Compliant and never counted.
  void EvaluateAll();
  // Decides one slot. A failing D_T row takes its threshold display as its desired text.
  CheckResult EvaluateRecord(int position);
  // Dispatches the item to the rule of its type.
  CheckResult Compare(ComparisonItem& item) const;

  // Position of the first loaded slot whose name has exactly these bytes, or -1.
  int FindAttribute(std::string_view name) const;

  // The readers. Each form without a source opens its file and reports one that cannot be
  // read; the other forms read an already opened source (tests feed strings).
  void LoadReferenceVersions();
  void LoadReferenceVersions(ByteSource& in);
  void LoadDefinitions();
  void LoadDefinitions(ByteSource& in);
  void ReadStatusFile();
  void ReadStatusFile(ByteSource& in);
  // Splits one status line (without its line end) and stores its value.
  StatusLineOutcome ApplyStatusLine(std::string_view line);

  // Number of slots that the definition file filled (0 to 63); they are slots 0 .. n-1.
  int loaded_count() const { return loaded_; }
  // True when the definition file could not be opened or read: the check did not run.
  bool definitions_unreadable() const { return definitions_unreadable_; }

  std::array<AttributeRecord, MaxAttributes> records;
  std::string StatusPath;              // the status file; the first argument or the default
  std::string definition_path;         // fixed default; tests point it elsewhere
  std::string reference_path;          // fixed default; tests point it elsewhere
  std::int32_t NonCompliantCount = 0;  // non-ignored rows whose result is not Compliant
  ReferenceVersions references;
  bool ReportNewer = false;  // also list Newer rows; nothing in the program sets it

 private:
  // Appends a loaded row's name to the lookup table unless an earlier slot has it.
  void IndexName(int position);
  // ApplyStatusLine for a line already split.
  StatusLineOutcome ApplyStatusParts(const StatusLineParts& parts);
  // Writes one message line: the label, then the text.
  void Message(std::string_view label, std::string_view text = {});

  TextOutput& messages_;
  int loaded_ = 0;
  bool definitions_unreadable_ = false;
  std::int64_t now_ = 0;
  // Open-addressed hash from a name to its first slot: -1 marks a free entry. About twice the
  // slot count keeps probe chains short, which the status reader's per-line lookup needs.
  std::array<std::int16_t, 128> name_table_;
};

// The default paths: one folder, fixed at build time, and the three file names.
std::string DefaultStatusPath();
std::string DefaultDefinitionPath();
std::string DefaultReferencePath();

}  // namespace halvecote
