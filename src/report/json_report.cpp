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
#include <cstring>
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

// The bytes that go between a JSON string's quotes as they stand: printable ASCII, DEL
// included, without a quote or a backslash, which is nearly every byte the files hold.
bool IsPlainByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Every text of the report is looked at before it is written, so eight bytes at a time.
constexpr std::size_t kWord = sizeof(std::uint64_t);

std::uint64_t LoadWord(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, kWord);
  return word;
}

// Whether a byte of `word` is no plain byte: its top bit is set, it is below a space, or it
// is a quote or a backslash. Each test is exact for the word as a whole, which is all that is
// asked of it.
bool HasAwkwardByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x8080808080808080;
  const auto below = [](std::uint64_t bytes, std::uint64_t bound) {
    return (bytes - kOnes * bound) & ~bytes & kTops;
  };
  return ((word & kTops) | below(word, ' ') | below(word ^ (kOnes * '"'), 1) |
          below(word ^ (kOnes * '\\'), 1)) != 0;
}

bool IsPlain(std::string_view text) {
  if (text.size() < kWord) {
    return std::all_of(text.begin(), text.end(), IsPlainByte);
  }
  for (std::size_t at = 0; at + kWord <= text.size(); at += kWord) {
    if (HasAwkwardByte(LoadWord(text.data() + at))) {
      return false;
    }
  }
  // The last eight bytes, which overlap the words before when the size is no multiple of eight.
  return !HasAwkwardByte(LoadWord(text.data() + text.size() - kWord));
}

// The writer's stream: the library hands it the report's punctuation and numbers a character
// at a time, and the writer below its texts whole; both gather here and reach the output in
// pieces, which keeps the output's own check for a full buffer off every byte.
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
    if (size_ == buffer_.size()) [[unlikely]] {
      Flush();
    }
    buffer_[size_++] = c;
  }
  void Write(std::string_view text) {
    if (buffer_.size() - size_ < text.size()) [[unlikely]] {
      WriteLong(text);
      return;
    }
    std::memcpy(buffer_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }
  // `text` between quotes, in one piece when it fits.
  void WriteQuoted(std::string_view text) {
    if (buffer_.size() - size_ < text.size() + 2) [[unlikely]] {
      Put('"');
      WriteLong(text);
      Put('"');
      return;
    }
    char* room = buffer_.data() + size_;
    room[0] = '"';
    std::memcpy(room + 1, text.data(), text.size());
    room[text.size() + 1] = '"';
    size_ += text.size() + 2;
  }
  // `text` between quotes when every byte of it is plain; false when not, and then what was
  // copied lies past the buffer's end, as good as unwritten. The bytes are looked at as they
  // are copied.
  bool WritePlain(std::string_view text) {
    const std::size_t size = text.size();
    if (buffer_.size() - size_ < size + 2) [[unlikely]] {
      if (!IsPlain(text)) {
        return false;
      }
      Put('"');
      WriteLong(text);
      Put('"');
      return true;
    }
    char* const quote = buffer_.data() + size_;
    char* const room = quote + 1;
    if (size < kWord) {
      for (std::size_t at = 0; at < size; ++at) {
        if (!IsPlainByte(text[at])) {
          return false;
        }
        room[at] = text[at];
      }
    } else {
      for (std::size_t at = 0; at + kWord <= size; at += kWord) {
        const std::uint64_t word = LoadWord(text.data() + at);
        if (HasAwkwardByte(word)) {
          return false;
        }
        std::memcpy(room + at, &word, kWord);
      }
      // The last eight bytes, which overlap the words before when the size is no multiple of
      // eight.
      const std::uint64_t last = LoadWord(text.data() + size - kWord);
      if (HasAwkwardByte(last)) {
        return false;
      }
      std::memcpy(room + size - kWord, &last, kWord);
    }
    *quote = '"';
    room[size] = '"';
    size_ += size + 2;
    return true;
  }
  // Out of line, so that the writes above stay small enough to be inlined where they are used.
  [[gnu::noinline]] void Flush() {
    out_.Write(std::string_view(buffer_.data(), size_));
    size_ = 0;
  }

 private:
  [[gnu::noinline]] void WriteLong(std::string_view text) {
    if (buffer_.size() - size_ < text.size()) {
      Flush();
    }
    // A long value goes on as it is rather than through the buffer in pieces.
    if (text.size() >= buffer_.size()) {
      out_.Write(text);
      return;
    }
    std::memcpy(buffer_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }

  TextOutput& out_;
  std::array<char, 4096> buffer_{};
  std::size_t size_ = 0;
};

// Compact, so that a log of runs holds one object a line. The library places the commas and
// colons and writes the numbers; the texts, which are most of a report's bytes, are written
// here: the library would take them a byte at a time, and writes a control character in
// upper-case hexadecimal where the report has always had lower case.
class JsonWriter {
 public:
  explicit JsonWriter(TextOutput& out) : stream_(out), writer_(stream_) {}

  // The members' names are the program's own, all of them plain.
  JsonWriter& Key(std::string_view key) {
    BeforeText();
    stream_.WriteQuoted(key);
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
  // their writers put there.
  JsonWriter& String(std::string_view text) {
    BeforeText();
    if (!stream_.WritePlain(text)) {
      WriteAwkward(text);
    }
    return *this;
  }
  JsonWriter& OptionalString(const std::optional<std::string>& text) {
    return text ? String(*text) : Null();
  }
  // Lower-case hexadecimal, as HexText gives it, without a string made for it.
  JsonWriter& OptionalDigest(const std::optional<Sha256Digest>& digest) {
    if (!digest) {
      return Null();
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::array<char, 2 * kSha256Size> hex{};
    char* next = hex.data();
    for (const std::uint8_t byte : *digest) {
      *next++ = kHex[byte >> 4];
      *next++ = kHex[byte & 0xF];
    }
    BeforeText();
    stream_.WriteQuoted(std::string_view(hex.data(), hex.size()));
    return *this;
  }
  JsonWriter& OptionalMoment(const std::optional<std::int64_t>& moment) {
    return moment ? String(FormatRfc3339Utc(*moment)) : Null();
  }
  // Ends the object or array begun first, and its line.
  void EndLine() { stream_.Put('\n'); }

 private:
  // Lets the library place what goes before a text (a comma, a colon) and count it, as it
  // does for a value of its own; the text then goes to the stream.
  void BeforeText() { writer_.RawValue("", 0, rapidjson::kStringType); }

  // A text with something to escape or repair: out of line, which keeps the plain texts' way
  // short.
  [[gnu::noinline]] void WriteAwkward(std::string_view text) {
    stream_.Put('"');
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      WriteEscaped(ValidUtf8(text));
    } else {
      WriteEscaped(text);
    }
    stream_.Put('"');
  }

  // The inside of a JSON string for `text`, valid UTF-8: the runs that need nothing go on
  // whole between the escapes.
  void WriteEscaped(std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const char c = text[at];
      const auto byte = static_cast<unsigned char>(c);
      char letter = 0;
      switch (c) {
        case '"':
        case '\\':
          letter = c;
          break;
        case '\b':
          letter = 'b';
          break;
        case '\t':
          letter = 't';
          break;
        case '\n':
          letter = 'n';
          break;
        case '\f':
          letter = 'f';
          break;
        case '\r':
          letter = 'r';
          break;
        default:
          if (byte >= 0x20) {
            continue;
          }
      }
      stream_.Write(text.substr(run, at - run));
      if (letter != 0) {
        const std::array<char, 2> escape{'\\', letter};
        stream_.Write(std::string_view(escape.data(), escape.size()));
      } else {
        const std::array<char, 6> escape{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        stream_.Write(std::string_view(escape.data(), escape.size()));
      }
      run = at + 1;
    }
    stream_.Write(text.substr(run));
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
