// The only file that includes the JSON library: the text report, and the start-up of a run
// that prints it, owe nothing to it.
#include "check/json_report.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/attribute.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "rules/date_window.hpp"

namespace halvecote {

namespace {

// Keeps the members in the order they are added, which the report's layout fixes.
using Json = nlohmann::ordered_json;

// An object built member by member, in order. Its map is a vector of pairs with constant keys:
// growing it copies every key added before, which made up half of a report's cost, so room is
// made up front; and members are appended without the search for an equal key, which the
// writer never adds twice.
class Object {
 public:
  explicit Object(std::size_t members) { map().reserve(members); }

  Object& Add(std::string_view key, Json value) {
    map().emplace_back(std::string(key), std::move(value));
    return *this;
  }
  Json Take() { return std::move(json_); }

 private:
  Json::object_t& map() { return json_.get_ref<Json::object_t&>(); }

  Json json_ = Json::object();
};

Json Text(std::string_view text) { return std::string(text); }

Json OptionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json FileJson(const InputFile& file) {
  return Object(3)
      .Add("path", file.path)
      .Add("read", file.read)
      .Add("error",
           file.read || file.error == 0 ? Json(nullptr) : Json(platform::ErrorText(file.error)))
      .Take();
}

Json ReferencesJson(const ReferenceVersions& references) {
  return Object(4)
      .Add("EngineVer", references.engine_ver)
      .Add("ProductVer", references.product_ver)
      .Add("SignatureVer", references.signature_ver)
      .Add("NISEngineVer", references.nis_engine_ver)
      .Take();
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

Json AttributeJson(const AttributeRecord& record, const TimeZone& zone) {
  Object json(6);
  json.Add("name", record.name)
      .Add("type", Text(ValueTypeKeyword(record.type)))
      .Add("desired", record.desired)
      .Add("actual", OptionalText(record.actual))
      .Add("result", Text(ResultName(record)));
  if (record.type == ValueType::kDt) {
    const std::optional<std::int64_t>& threshold = record.verdict.threshold;
    json.Add("threshold",
             OptionalText(threshold ? FormatRfc3339Local(*threshold, zone) : std::nullopt));
  }
  return json.Take();
}

}  // namespace

void WriteJsonReport(const ComplianceCheck& check, const JsonRunFacts& run, TextOutput& out) {
  const InputFiles& files = check.files();
  Json attributes = Json::array();
  attributes.get_ref<Json::array_t&>().reserve(check.table().rows().size());
  for (const AttributeRecord& record : check.table().rows()) {
    attributes.push_back(AttributeJson(record, check.zone()));
  }
  const Json report = Object(11)
                          .Add("program", Text(kProgramName))
                          .Add("version", Text(kVersion))
                          .Add("host", OptionalText(run.host))
                          .Add("checked_at", FormatRfc3339Utc(run.checked_at))
                          .Add("files", Object(3)
                                            .Add("definitions", FileJson(files.definitions))
                                            .Add("references", FileJson(files.references))
                                            .Add("status", FileJson(files.status))
                                            .Take())
                          .Add("references", ReferencesJson(check.references()))
                          .Add("messages", MessagesJson(run.messages))
                          .Add("attributes", std::move(attributes))
                          .Add("older", check.older_count())
                          .Add("newer", check.newer_count())
                          .Add("exit_status", run.exit_status)
                          .Take();
  // Compact, so that a log of runs holds one object a line; bytes that are no UTF-8 are
  // replaced rather than refused, since the files hold whatever their writers put there.
  out.Write(report.dump(-1, ' ', false, Json::error_handler_t::replace));
  out.Write("\n");
}

}  // namespace halvecote
