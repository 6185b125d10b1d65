#include "check/compliance_check.hpp"

#include <cerrno>
#include <utility>

#include "input/definition_file.hpp"
#include "input/reference_file.hpp"
#include "input/status_file.hpp"
#include "platform/byte_source.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

InputFiles DefaultInputFiles(std::string_view folder) {
  const std::string prefix(folder);
  return {{prefix + "Brenmoor.cfg"}, {prefix + "Vantorel.cfg"}, {prefix + "Brenmoor.txt"}};
}

std::string_view DisplayedPath(std::string_view path) { return path.empty() ? "\"\"" : path; }

Verdict EvaluateRecord(const AttributeRecord& record, std::int64_t now, const TimeZone& zone) {
  if (record.ignore) {
    return {CheckResult::kCompliant, std::nullopt};
  }
  const std::string_view actual = record.actual ? std::string_view(*record.actual) : "";
  switch (record.type) {
    case ValueType::kInt:
      return {CompareInteger(record.desired, actual), std::nullopt};
    case ValueType::kDt:
      return CompareDateWindow(record.desired, actual, now, zone);
    case ValueType::kStr:
      return {CompareText(record.desired, actual), std::nullopt};
    case ValueType::kVer:
      return {CompareVersion(record.desired, actual), std::nullopt};
  }
  // Unreachable: every type has its case above.
  return {};
}

ComplianceCheck::ComplianceCheck(InputFiles files, ReferenceVersions references, TimeZone zone,
                                 TextOutput& messages, FileOpener open)
    : files_(std::move(files)),
      references_(std::move(references)),
      zone_(std::move(zone)),
      messages_(messages),
      open_(std::move(open)) {}

void ComplianceCheck::ReadInput(InputFile& file, const std::function<bool(ByteSource&)>& read) {
  ByteSource in = open_(file.path);
  if (!in.is_open()) {
    file.error = in.error();
    return;
  }
  file.read = read(in);
  file.error = file.read ? 0 : in.error();
}

void ComplianceCheck::RunCheck(std::int64_t now) {
  ReadInput(files_.references,
            [&](ByteSource& in) { return LoadReferenceVersions(in, references_, messages_); });
  if (!files_.references.read) {
    messages_.WriteLine("Error Reading Brenmoor.cfg");
  }

  ReadInput(files_.definitions,
            [&](ByteSource& in) { return LoadDefinitions(in, references_, table_, messages_); });
  if (!files_.definitions.read) {
    // Rows loaded before a read broke off are no table worth checking.
    messages_.WriteLine("Error Reading Vantorel.cfg");
    table_ = AttributeTable();
  }

  ReadInput(files_.status, [&](ByteSource& in) { return ReadStatusFile(in, table_, messages_); });
  if (!files_.status.read) {
    // Checked against no values, every row would fail; checked against the values read
    // before a read broke off, the rows after them would. Neither says anything true about
    // the machine.
    messages_.WriteLine("Error Reading ", DisplayedPath(files_.status.path));
    table_ = AttributeTable();
  }

  EvaluateAll(now);
}

void ComplianceCheck::EvaluateAll(std::int64_t now) {
  older_count_ = 0;
  newer_count_ = 0;
  checked_count_ = 0;
  for (AttributeRecord& record : table_.rows()) {
    record.verdict = EvaluateRecord(record, now, zone_);
    if (record.ignore) {
      continue;
    }
    ++checked_count_;
    switch (record.verdict.result) {
      case CheckResult::kOlder:
        ++older_count_;
        break;
      case CheckResult::kNewer:
        ++newer_count_;
        break;
      case CheckResult::kCompliant:
        break;
    }
  }
}

}  // namespace halvecote
