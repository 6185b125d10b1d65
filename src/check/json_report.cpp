// The only file that includes the JSON library: the text report, and the start-up of a run
// that prints it, owe nothing to it.
#include "check/json_report.hpp"

#include <nlohmann/json.hpp>

#include "base/attribute.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "rules/date_window.hpp"

namespace halvecote {

namespace {

// Keeps the members in the order they are set, which the report's layout fixes.
using Json = nlohmann::ordered_json;

Json Text(std::string_view text) { return std::string(text); }

Json OptionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json FileJson(const InputFile& file) {
  Json json;
  json["path"] = file.path;
  json["read"] = file.read;
  json["error"] =
      file.read || file.error == 0 ? Json(nullptr) : Json(platform::ErrorText(file.error));
  return json;
}

Json ReferencesJson(const ReferenceVersions& references) {
  Json json;
  json["EngineVer"] = references.engine_ver;
  json["ProductVer"] = references.product_ver;
  json["SignatureVer"] = references.signature_ver;
  json["NISEngineVer"] = references.nis_engine_ver;
  return json;
}

// The messages as text mode prints them, a line each, without the line feeds.
Json MessagesJson(std::string_view text) {
  Json lines = Json::array();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(Text(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::string_view ResultName(const AttributeRecord& record) {
  if (record.ignore) {
    return "ignored";
  }
  switch (record.verdict.result) {
    case CheckResult::kOlder:
      return "older";
    case CheckResult::kCompliant:
      return "compliant";
    case CheckResult::kNewer:
      return "newer";
  }
  // Unreachable: every result has its case above.
  return {};
}

Json AttributeJson(const AttributeRecord& record) {
  Json json;
  json["name"] = record.name;
  json["type"] = Text(ValueTypeKeyword(record.type));
  json["desired"] = record.desired;
  json["actual"] = OptionalText(record.actual);
  json["result"] = Text(ResultName(record));
  if (record.type == ValueType::kDt) {
    const std::optional<std::int64_t>& threshold = record.verdict.threshold;
    json["threshold"] = OptionalText(threshold ? FormatRfc3339Local(*threshold) : std::nullopt);
  }
  return json;
}

}  // namespace

void WriteJsonReport(const ComplianceCheck& check, const JsonRunFacts& run, TextOutput& out) {
  Json report;
  report["program"] = Text(kProgramName);
  report["version"] = Text(kVersion);
  report["host"] = OptionalText(run.host);
  report["checked_at"] = FormatRfc3339Utc(run.checked_at);
  const InputFiles& files = check.files();
  report["files"]["definitions"] = FileJson(files.definitions);
  report["files"]["references"] = FileJson(files.references);
  report["files"]["status"] = FileJson(files.status);
  report["references"] = ReferencesJson(check.references());
  report["messages"] = MessagesJson(run.messages);
  Json& attributes = report["attributes"] = Json::array();
  for (const AttributeRecord& record : check.table().rows()) {
    attributes.push_back(AttributeJson(record));
  }
  report["older"] = check.older_count();
  report["newer"] = check.newer_count();
  report["exit_status"] = run.exit_status;
  // Compact, so that a log of runs holds one object a line; bytes that are no UTF-8 are
  // replaced rather than refused, since the files hold whatever their writers put there.
  out.Write(report.dump(-1, ' ', false, Json::error_handler_t::replace));
  out.Write("\n");
}

}  // namespace halvecote
