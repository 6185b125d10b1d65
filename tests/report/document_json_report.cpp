// The JSON report as it was made before it was streamed: a whole document, then its text.
// Kept as the reference the streamed report's bytes are compared with.
#include "report/document_json_report.hpp"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/attribute.hpp"
#include "base/local_time.hpp"
#include "base/reference_names.hpp"
#include "halvecote_config.hpp"
#include "policy/policy_access.hpp"
#include "report/status_failure.hpp"

namespace halvecote::test {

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

Json OptionalMoment(const std::optional<std::int64_t>& moment) {
  return moment ? Json(FormatRfc3339Utc(*moment)) : Json(nullptr);
}

// A file's members, with room for `members` in all. `error` is the system's reason, or `why`
// for a file that opened but gave no check.
Object FileObject(const FileOutcome& file, const std::optional<std::string>& why,
                  std::size_t members) {
  Object json(members);
  json.Add("path", file.path)
      .Add("read", file.state == FileState::kRead)
      .Add("state", Text(FileStateName(file.state)))
      .Add("error", OptionalText(file.reason ? file.reason : why))
      .Add("modified", OptionalMoment(file.modified));
  return json;
}

Json StatusFileJson(const FileOutcome& file, const std::optional<std::string>& why) {
  return FileObject(file, why, 5).Take();
}

// A file of the policy also says whether others than the administrators may change it; the
// status file is no part of the policy, and its writer is the machine's own agent.
Json PolicyFileJson(const FileOutcome& file) {
  Json writable = nullptr;
  switch (file.writable_by_others()) {
    case platform::OthersMayWrite::kYes:
      writable = true;
      break;
    case platform::OthersMayWrite::kNo:
      writable = false;
      break;
    case platform::OthersMayWrite::kUnknown:
      break;
  }
  Object json = FileObject(file, std::nullopt, 7);
  json.Add("writable_by_others", std::move(writable));
  const std::vector<WritablePolicyPart> parts = WritablePartsOf(file);
  if (!parts.empty()) {
    Json access = Json::array();
    for (const WritablePolicyPart& part : parts) {
      access.push_back(
          Object(3).Add("path", part.path).Add("who", part.who).Add("mend", part.mend).Take());
    }
    json.Add("write_access", std::move(access));
  }
  return json.Take();
}

Json ReferencesJson(const ReferenceVersions& references) {
  Object json(kReferenceFields.size());
  for (const ReferenceField& reference : kReferenceFields) {
    json.Add(reference.name, references.*reference.field);
  }
  return json.Take();
}

Json AttributeJson(const RowOutcome& row) {
  const std::optional<std::string_view> reason = ReasonName(row.reason);
  Object json(8);
  json.Add("name", row.name)
      .Add("type", Text(ValueTypeKeyword(row.type)))
      .Add("desired", row.desired)
      .Add("actual", OptionalText(row.actual))
      .Add("result", Text(RowStateName(row.state)))
      .Add("reason", reason ? Text(*reason) : Json(nullptr));
  if (row.type == ValueType::kDt) {
    const DateMoments* moments = row.moments.get();
    json.Add("threshold", moments ? OptionalText(moments->threshold_text) : Json(nullptr))
        .Add("reading", moments ? OptionalText(moments->reading_text) : Json(nullptr));
  }
  return json.Take();
}

// Each problem with its file, line (null for the arguments, which have none), name and
// what is wrong.
Json ProblemsJson(const std::vector<PolicyProblem>& problems) {
  Json json = Json::array();
  for (const PolicyProblem& problem : problems) {
    Object object(6);
    object.Add("file", problem.file)
        .Add("line", problem.line > 0 ? Json(problem.line) : Json(nullptr))
        .Add("name", problem.name)
        .Add("problem", problem.problem);
    if (!problem.mend.empty()) {
      object.Add("who", problem.who).Add("mend", problem.mend);
    }
    json.push_back(object.Take());
  }
  return json;
}

Json ProblemFileJson(const Policy& policy, const FileOutcome& file) {
  const auto problems = std::count_if(
      policy.problems.begin(), policy.problems.end(),
      [&](const PolicyProblem& problem) { return problem.file == file.message_name; });
  return Object(5)
      .Add("name", file.message_name)
      .Add("path", file.path)
      .Add("read", file.state == FileState::kRead)
      .Add("error", OptionalText(file.reason))
      .Add("problems", problems)
      .Take();
}

Json DigestJson(const std::optional<Sha256Digest>& digest) {
  return digest ? Json(HexText(*digest)) : Json(nullptr);
}

// Compact, so that a log of runs holds one object a line; bytes that are no UTF-8 are replaced
// rather than refused, since the files hold whatever their writers put there.
void WriteJsonLine(const Json& json, TextOutput& out) {
  out.Write(json.dump(-1, ' ', false, Json::error_handler_t::replace));
  out.Write("\n");
}

}  // namespace

void WriteDocumentJsonPolicyProblems(const Policy& policy, TextOutput& out) {
  Json problems = ProblemsJson(policy.problems);
  WriteJsonLine(
      Object(4)
          .Add("problems", std::move(problems))
          .Add("count", policy.problems.size())
          .Add("files", Object(2)
                            .Add("definitions", ProblemFileJson(policy, policy.definitions_file))
                            .Add("references", ProblemFileJson(policy, policy.references_file))
                            .Take())
          .Add("exit_status", PolicyProblemsStatus(policy))
          .Take(),
      out);
}

void WriteDocumentJsonReport(const CheckOutcome& outcome, const std::optional<std::string>& host,
                             const std::optional<std::string>& machine, TextOutput& out,
                             const std::optional<std::string>& duplicate_of) {
  Json attributes = Json::array();
  attributes.get_ref<Json::array_t&>().reserve(outcome.rows.size());
  for (const RowOutcome& row : outcome.rows) {
    attributes.push_back(AttributeJson(row));
  }
  Json messages = Json::array();
  for (const std::string& message : outcome.messages) {
    messages.push_back(message);
  }
  Object report(17);
  report.Add("program", Text(kProgramName))
      .Add("version", Text(kVersion))
      .Add("host", OptionalText(host))
      .Add("machine", OptionalText(machine));
  if (duplicate_of) {
    report.Add("duplicate_of", *duplicate_of);
  }
  report.Add("checked_at", FormatRfc3339Utc(outcome.checked_at))
      .Add("policy",
           Object(2)
               .Add("definitions_sha256", DigestJson(outcome.file(InputKind::kDefinitions).sha256))
               .Add("references_sha256", DigestJson(outcome.file(InputKind::kReferences).sha256))
               .Take())
      .Add("files", Object(3)
                        .Add("definitions", PolicyFileJson(outcome.file(InputKind::kDefinitions)))
                        .Add("references", PolicyFileJson(outcome.file(InputKind::kReferences)))
                        .Add("status", StatusFileJson(outcome.file(InputKind::kStatus),
                                                      StatusFailureText(outcome)))
                        .Take())
      .Add("references", ReferencesJson(outcome.references))
      .Add("messages", std::move(messages));
  if (outcome.messages_omitted > 0) {
    report.Add("messages_omitted", outcome.messages_omitted);
  }
  report.Add("policy_problems", ProblemsJson(outcome.policy_problems));
  if (outcome.policy_problems_omitted > 0) {
    report.Add("policy_problems_omitted", outcome.policy_problems_omitted);
  }
  report.Add("attributes", std::move(attributes))
      .Add("older", outcome.older)
      .Add("newer", outcome.newer)
      .Add("exit_status", outcome.exit_status);
  WriteJsonLine(report.Take(), out);
}

}  // namespace halvecote::test
