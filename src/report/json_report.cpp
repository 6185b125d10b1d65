// With intune_report.cpp the only file that includes the JSON library: the text report, and
// the start-up of a run that prints it, owe nothing to it.
//
// The report is written as it is made, member by member, so that a check holding a hundred
// megabytes of values does not hold them twice more in a document and in its text.
#include "report/json_report.hpp"

#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/attribute.hpp"
#include "base/local_time.hpp"
#include "base/reference_names.hpp"
#include "base/unicode.hpp"
#include "halvecote_config.hpp"
#include "policy/policy_access.hpp"
#include "report/status_failure.hpp"

namespace halvecote {

namespace {

// The writer's stream: characters come one at a time, so they gather here and reach the
// output in pieces, which keeps the output's own check for a full buffer off every byte.
class JsonStream {
 public:
  using Ch = char;

  explicit JsonStream(TextOutput& out) : out_(out) {}
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;
  JsonStream(JsonStream&&) = delete;
  JsonStream& operator=(JsonStream&&) = delete;
  ~JsonStream() { Flush(); }

  void Put(char c) {
    if (size_ == buffer_.size()) {
      Flush();
    }
    buffer_[size_++] = c;
  }
  void Flush() {
    out_.Write(std::string_view(buffer_.data(), size_));
    size_ = 0;
  }

 private:
  TextOutput& out_;
  std::array<char, 4096> buffer_{};
  std::size_t size_ = 0;
};

// Compact, so that a log of runs holds one object a line.
class JsonWriter {
 public:
  explicit JsonWriter(TextOutput& out) : stream_(out), writer_(stream_) {}

  JsonWriter& Key(std::string_view key) {
    writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    return *this;
  }
  JsonWriter& StartObject() {
    writer_.StartObject();
    return *this;
  }
  JsonWriter& EndObject() {
    writer_.EndObject();
    return *this;
  }
  JsonWriter& StartArray() {
    writer_.StartArray();
    return *this;
  }
  JsonWriter& EndArray() {
    writer_.EndArray();
    return *this;
  }
  JsonWriter& Null() {
    writer_.Null();
    return *this;
  }
  JsonWriter& Bool(bool value) {
    writer_.Bool(value);
    return *this;
  }
  template <std::integral Number>
  JsonWriter& Integer(Number value) {
    if constexpr (std::is_signed_v<Number>) {
      writer_.Int64(static_cast<std::int64_t>(value));
    } else {
      writer_.Uint64(static_cast<std::uint64_t>(value));
    }
    return *this;
  }
  // Bytes that are no UTF-8 are replaced rather than refused, since the files hold whatever
  // their writers put there. The library writes a control character other than the five with
  // a letter of their own in upper-case hexadecimal, where the report has always had lower
  // case; such a text, which only a hostile or broken file gives, is escaped here instead.
  JsonWriter& String(std::string_view text) {
    bool ascii = true;
    bool control = false;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      ascii = ascii && byte < 0x80;
      control = control || (byte < 0x20 && !HasShortEscape(byte));
    }
    std::string repaired;
    if (!ascii) {
      repaired = ValidUtf8(text);
      text = repaired;
    }
    if (control) {
      const std::string literal = Literal(text);
      writer_.RawValue(literal.data(), literal.size(), rapidjson::kStringType);
    } else {
      writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    return *this;
  }
  JsonWriter& OptionalString(const std::optional<std::string>& text) {
    return text ? String(*text) : Null();
  }
  JsonWriter& OptionalDigest(const std::optional<Sha256Digest>& digest) {
    return digest ? String(HexText(*digest)) : Null();
  }
  JsonWriter& OptionalMoment(const std::optional<std::int64_t>& moment) {
    return moment ? String(FormatRfc3339Utc(*moment)) : Null();
  }
  // Ends the object or array begun first, and its line.
  void EndLine() { stream_.Put('\n'); }

 private:
  static bool HasShortEscape(unsigned char byte) {
    return byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
  }

  // `text`, valid UTF-8, as a JSON string with its quotes.
  static std::string Literal(std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string literal;
    literal.reserve(text.size() + 2);
    literal.push_back('"');
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          literal.append("\\\"");
          break;
        case '\\':
          literal.append("\\\\");
          break;
        case '\b':
          literal.append("\\b");
          break;
        case '\t':
          literal.append("\\t");
          break;
        case '\n':
          literal.append("\\n");
          break;
        case '\f':
          literal.append("\\f");
          break;
        case '\r':
          literal.append("\\r");
          break;
        default:
          if (byte < 0x20) {
            literal.append("\\u00").push_back(kHex[byte >> 4]);
            literal.push_back(kHex[byte & 0xF]);
          } else {
            literal.push_back(c);
          }
      }
    }
    literal.push_back('"');
    return literal;
  }

  JsonStream stream_;
  rapidjson::Writer<JsonStream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                    rapidjson::kWriteNoFlags>
      writer_;
};

// A file's members. `error` is the system's reason, or `why` for a file that opened but gave
// no check. The object is left open for what a kind of file adds.
void StartFile(JsonWriter& json, const FileOutcome& file, const std::optional<std::string>& why) {
  json.StartObject()
      .Key("path")
      .String(file.path)
      .Key("read")
      .Bool(file.state == FileState::kRead)
      .Key("state")
      .String(FileStateName(file.state))
      .Key("error")
      .OptionalString(file.reason ? file.reason : why)
      .Key("modified")
      .OptionalMoment(file.modified);
}

void WriteStatusFile(JsonWriter& json, const FileOutcome& file,
                     const std::optional<std::string>& why) {
  StartFile(json, file, why);
  json.EndObject();
}

// A file of the policy also says whether others than the administrators may change it; the
// status file is no part of the policy, and its writer is the machine's own agent.
void WritePolicyFile(JsonWriter& json, const FileOutcome& file) {
  StartFile(json, file, std::nullopt);
  json.Key("writable_by_others");
  switch (file.writable_by_others()) {
    case platform::OthersMayWrite::kYes:
      json.Bool(true);
      break;
    case platform::OthersMayWrite::kNo:
      json.Bool(false);
      break;
    case platform::OthersMayWrite::kUnknown:
      json.Null();
      break;
  }
  // Who they are and how to stop them, only when there is someone to stop.
  const std::vector<WritablePolicyPart> parts = WritablePartsOf(file);
  if (!parts.empty()) {
    json.Key("write_access").StartArray();
    for (const WritablePolicyPart& part : parts) {
      json.StartObject()
          .Key("path")
          .String(part.path)
          .Key("who")
          .String(part.who)
          .Key("mend")
          .String(part.mend)
          .EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
}

void WriteReferences(JsonWriter& json, const ReferenceVersions& references) {
  json.StartObject();
  for (const ReferenceField& reference : kReferenceFields) {
    json.Key(reference.name).String(references.*reference.field);
  }
  json.EndObject();
}

void WriteAttribute(JsonWriter& json, const RowOutcome& row) {
  const std::optional<std::string_view> reason = ReasonName(row.reason);
  json.StartObject()
      .Key("name")
      .String(row.name)
      .Key("type")
      .String(ValueTypeKeyword(row.type))
      .Key("desired")
      .String(row.desired)
      .Key("actual")
      .OptionalString(row.actual)
      .Key("result")
      .String(RowStateName(row.state))
      .Key("reason");
  if (reason) {
    json.String(*reason);
  } else {
    json.Null();
  }
  if (row.type == ValueType::kDt) {
    const DateMoments* moments = row.moments.get();
    json.Key("threshold");
    if (moments) {
      json.OptionalString(moments->threshold_text);
    } else {
      json.Null();
    }
    json.Key("reading");
    if (moments) {
      json.OptionalString(moments->reading_text);
    } else {
      json.Null();
    }
  }
  json.EndObject();
}

// Each problem with its file, line (null for the arguments, which have none), name and
// what is wrong.
void WriteProblems(JsonWriter& json, const std::vector<PolicyProblem>& problems) {
  json.StartArray();
  for (const PolicyProblem& problem : problems) {
    json.StartObject().Key("file").String(problem.file).Key("line");
    if (problem.line > 0) {
      json.Integer(problem.line);
    } else {
      json.Null();
    }
    json.Key("name").String(problem.name).Key("problem").String(problem.problem);
    if (!problem.mend.empty()) {
      json.Key("who").String(problem.who).Key("mend").String(problem.mend);
    }
    json.EndObject();
  }
  json.EndArray();
}

void WriteProblemFile(JsonWriter& json, const Policy& policy, const FileOutcome& file) {
  const auto problems = std::count_if(
      policy.problems.begin(), policy.problems.end(),
      [&](const PolicyProblem& problem) { return problem.file == file.message_name; });
  json.StartObject()
      .Key("name")
      .String(file.message_name)
      .Key("path")
      .String(file.path)
      .Key("read")
      .Bool(file.state == FileState::kRead)
      .Key("error")
      .OptionalString(file.reason)
      .Key("problems")
      .Integer(problems)
      .EndObject();
}

}  // namespace

void WriteJsonPolicyProblems(const Policy& policy, TextOutput& out) {
  JsonWriter json(out);
  json.StartObject().Key("problems");
  WriteProblems(json, policy.problems);
  json.Key("count").Integer(policy.problems.size()).Key("files").StartObject();
  json.Key("definitions");
  WriteProblemFile(json, policy, policy.definitions_file);
  json.Key("references");
  WriteProblemFile(json, policy, policy.references_file);
  json.EndObject().Key("exit_status").Integer(PolicyProblemsStatus(policy)).EndObject();
  json.EndLine();
}

void WriteJsonReport(const CheckOutcome& outcome, const std::optional<std::string>& host,
                     const std::optional<std::string>& machine, TextOutput& out,
                     const std::optional<std::string>& duplicate_of) {
  JsonWriter json(out);
  json.StartObject()
      .Key("program")
      .String(kProgramName)
      .Key("version")
      .String(kVersion)
      .Key("host")
      .OptionalString(host)
      .Key("machine")
      .OptionalString(machine);
  if (duplicate_of) {
    json.Key("duplicate_of").String(*duplicate_of);
  }
  json.Key("checked_at").String(FormatRfc3339Utc(outcome.checked_at)).Key("policy").StartObject();
  json.Key("definitions_sha256")
      .OptionalDigest(outcome.file(InputKind::kDefinitions).sha256)
      .Key("references_sha256")
      .OptionalDigest(outcome.file(InputKind::kReferences).sha256)
      .EndObject();
  json.Key("files").StartObject();
  json.Key("definitions");
  WritePolicyFile(json, outcome.file(InputKind::kDefinitions));
  json.Key("references");
  WritePolicyFile(json, outcome.file(InputKind::kReferences));
  json.Key("status");
  WriteStatusFile(json, outcome.file(InputKind::kStatus), StatusFailureText(outcome));
  json.EndObject().Key("references");
  WriteReferences(json, outcome.references);
  json.Key("messages").StartArray();
  for (const std::string& message : outcome.messages) {
    json.String(message);
  }
  json.EndArray();
  if (outcome.messages_omitted > 0) {
    json.Key("messages_omitted").Integer(outcome.messages_omitted);
  }
  json.Key("policy_problems");
  WriteProblems(json, outcome.policy_problems);
  if (outcome.policy_problems_omitted > 0) {
    json.Key("policy_problems_omitted").Integer(outcome.policy_problems_omitted);
  }
  json.Key("attributes").StartArray();
  for (const RowOutcome& row : outcome.rows) {
    WriteAttribute(json, row);
  }
  json.EndArray()
      .Key("older")
      .Integer(outcome.older)
      .Key("newer")
      .Integer(outcome.newer)
      .Key("exit_status")
      .Integer(outcome.exit_status)
      .EndObject();
  json.EndLine();
}

}  // namespace halvecote
