#include "check/compliance_check.hpp"

#include <ctime>
#include <string>

#include "halvecote_config.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

// FNV-1a: cheap on the short names of a status dump and good enough for 63 keys.
std::uint32_t HashName(std::string_view name) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  return hash;
}

}  // namespace

std::string DefaultStatusPath() { return std::string(kDataFolder) + "Brenmoor.txt"; }
std::string DefaultDefinitionPath() { return std::string(kDataFolder) + "Vantorel.cfg"; }
std::string DefaultReferencePath() { return std::string(kDataFolder) + "Brenmoor.cfg"; }

ComplianceCheck::ComplianceCheck(std::ostream& messages)
    : StatusPath(DefaultStatusPath()),
      definition_path(DefaultDefinitionPath()),
      reference_path(DefaultReferencePath()),
      messages_(messages) {
  name_table_.fill(-1);
}

void ComplianceCheck::RunCheck() { RunCheck(static_cast<std::int64_t>(std::time(nullptr))); }

void ComplianceCheck::RunCheck(std::int64_t now) {
  now_ = now;
  LoadReferenceVersions();
  LoadDefinitions();
  ReadStatusFile();
  EvaluateAll();
}

void ComplianceCheck::EvaluateAll() {
  std::int32_t count = 0;
  for (int position = 0; position < MaxAttributes; ++position) {
    AttributeRecord& record = records[position];
    // An unfilled slot is no row of the definition file: there is nothing to check.
    if (record.ignore != 0 || position >= loaded_) {
      record.result = CheckResult::Compliant;
      continue;
    }
    record.result = EvaluateRecord(position);
    if (record.result != CheckResult::Compliant) {
      ++count;
    }
  }
  NonCompliantCount = count;
}

CheckResult ComplianceCheck::EvaluateRecord(int position) {
  AttributeRecord& record = records[position];
  ComparisonItem item{record.type, record.desired, record.actual, {}};
  const CheckResult result = Compare(item);
  // The report shows the moment a failing D_T row had to reach rather than a day count;
  // without a threshold (days unreadable, moment out of range) the day count stays.
  if (result == CheckResult::Older && record.type == ValueType::D_T && !item.display.empty()) {
    record.desired = std::move(item.display);
  }
  return result;
}

CheckResult ComplianceCheck::Compare(ComparisonItem& item) const {
  switch (item.type) {
    case ValueType::INT:
      return CompareInteger(item);
    case ValueType::D_T:
      return CompareDateWindow(item, now_);
    case ValueType::STR:
      return CompareText(item);
    case ValueType::VER:
      return CompareVersion(item);
  }
  // Unreachable: the definition reader only stores the four types.
  return CheckResult::Older;
}

int ComplianceCheck::FindAttribute(std::string_view name) const {
  const std::size_t mask = name_table_.size() - 1;
  for (std::size_t probe = HashName(name) & mask;; probe = (probe + 1) & mask) {
    const int position = name_table_[probe];
    if (position < 0) {
      return -1;
    }
    if (records[position].name == name) {
      return position;
    }
  }
}

void ComplianceCheck::IndexName(int position) {
  const std::string& name = records[position].name;
  const std::size_t mask = name_table_.size() - 1;
  for (std::size_t probe = HashName(name) & mask;; probe = (probe + 1) & mask) {
    const int existing = name_table_[probe];
    if (existing < 0) {
      name_table_[probe] = static_cast<std::int16_t>(position);
      return;
    }
    // A repeated name keeps pointing at its first slot.
    if (records[existing].name == name) {
      return;
    }
  }
}

}  // namespace halvecote
