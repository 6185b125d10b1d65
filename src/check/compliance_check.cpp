#include "check/compliance_check.hpp"

#include <cstring>
#include <ctime>
#include <string>

#include "halvecote_config.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

// A multiply per eight bytes rather than per byte: every status line is looked up, and a
// byte-at-a-time hash was the largest cost of reading a large status file. Only the speed of
// a lookup depends on the hash; FindAttribute compares whole names.
std::uint64_t HashName(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15U;
  std::uint64_t hash = name.size();
  const char* bytes = name.data();
  std::size_t left = name.size();
  for (; left >= sizeof(std::uint64_t); left -= sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    hash = (hash ^ word) * kMultiplier;
    bytes += sizeof word;
  }
  if (left > 0) {
    std::uint64_t tail = 0;
    if (name.size() >= sizeof tail) {
      // The last eight bytes, overlapping the word before: one load instead of a byte loop.
      std::memcpy(&tail, name.data() + name.size() - sizeof tail, sizeof tail);
    } else {
      for (std::size_t i = 0; i < left; ++i) {
        tail |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      }
    }
    hash = (hash ^ tail) * kMultiplier;
  }
  // The table index takes the low bits, which a multiply leaves poorly mixed.
  return hash ^ (hash >> 32);
}

}  // namespace

std::string DefaultStatusPath() { return std::string(kDataFolder) + "Brenmoor.txt"; }
std::string DefaultDefinitionPath() { return std::string(kDataFolder) + "Vantorel.cfg"; }
std::string DefaultReferencePath() { return std::string(kDataFolder) + "Brenmoor.cfg"; }

ComplianceCheck::ComplianceCheck(TextOutput& messages)
    : StatusPath(DefaultStatusPath()),
      definition_path(DefaultDefinitionPath()),
      reference_path(DefaultReferencePath()),
      messages_(messages) {
  name_table_.fill(-1);
}

void ComplianceCheck::Message(std::string_view label, std::string_view text) {
  messages_.Write(label);
  messages_.Write(text);
  messages_.Write("\n");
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
