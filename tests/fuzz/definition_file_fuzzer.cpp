// The definition reader on arbitrary bytes, compared with a model of the documented layout:
// groups of four tokens, at most 63 rows, the three messages, VER reference names resolved,
// the flag read like atoi. The name lookup must find every loaded name at its first slot.
// The first byte chooses the encoding of the file (see Encoding); the reader must read the
// file as it reads the UTF-8 text it stands for.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "fuzz_util.hpp"
#include "input/definition_file.hpp"
#include "platform/fake_io.hpp"
#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote::fuzz {
namespace {

struct ExpectedRow {
  std::string name;
  ValueType type;
  std::string desired;
  bool ignore;
};

// The platform reference is empty on purpose: a VER row naming it gets an empty desired value.
ReferenceVersions References() { return {"1.1.24090.11", "", "1.421.512.0", "1.1.24100.2"}; }

std::string Resolve(const std::string& desired) {
  const ReferenceVersions references = References();
  if (desired == "EngineVer") return references.engine_ver;
  if (desired == "ProductVer") return references.product_ver;
  if (desired == "SignatureVer") return references.signature_ver;
  if (desired == "NISEngineVer") return references.nis_engine_ver;
  return desired;
}

void Model(const std::string& text, std::vector<ExpectedRow>& rows, std::string& messages) {
  const std::vector<std::string> tokens = Tokens(text);
  for (std::size_t at = 0; at < tokens.size(); at += 4) {
    if (rows.size() == kMaxAttributes) {
      messages += "Too Many Records: " + tokens[at] + "\n";
      return;
    }
    if (tokens.size() - at < 4) {
      messages += "Incomplete Record: " + tokens[at] + "\n";
      return;
    }
    const std::string& keyword = tokens[at + 1];
    ValueType type = ValueType::kInt;
    if (keyword == "D_T") {
      type = ValueType::kDt;
    } else if (keyword == "STR") {
      type = ValueType::kStr;
    } else if (keyword == "VER") {
      type = ValueType::kVer;
    } else if (keyword != "INT") {
      messages += "Unsupported Type\n";
    }
    const std::string desired = type == ValueType::kVer ? Resolve(tokens[at + 2]) : tokens[at + 2];
    rows.push_back({tokens[at], type, desired, ReadNumber(tokens[at + 3]).value != 0});
  }
}

int FirstSlotNamed(const std::vector<ExpectedRow>& rows, const std::string& name) {
  for (std::size_t position = 0; position < rows.size(); ++position) {
    if (rows[position].name == name) {
      return static_cast<int>(position);
    }
  }
  return -1;
}

}  // namespace
}  // namespace halvecote::fuzz

namespace halvecote::fuzz {
// Lists the policy's problems of the same file; defined at the end.
void CheckProblems(const EncodedFile& input);
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  if (size == 0) {
    return 0;
  }
  const EncodedFile input = Encode(Text(data + 1, size - 1), EncodingOf(data[0]));
  const std::string& text = input.text;
  MessageLog messages;
  AttributeTable table;
  test::TextSource in(input.file);
  // Text in memory never fails to read.
  HALVECOTE_REQUIRE(LoadDefinitions(in, References(), table, messages));

  MessageLog utf8_messages;
  AttributeTable from_utf8;
  test::TextSource utf8_in(text);
  HALVECOTE_REQUIRE(LoadDefinitions(utf8_in, References(), from_utf8, utf8_messages));
  HALVECOTE_REQUIRE(Joined(messages) == Joined(utf8_messages));
  HALVECOTE_REQUIRE(table.size() == from_utf8.size());
  for (int position = 0; position < table.size(); ++position) {
    HALVECOTE_REQUIRE(table[position].name == from_utf8[position].name);
    HALVECOTE_REQUIRE(table[position].type == from_utf8[position].type);
    HALVECOTE_REQUIRE(table[position].desired == from_utf8[position].desired);
    HALVECOTE_REQUIRE(table[position].ignore == from_utf8[position].ignore);
  }

  std::vector<ExpectedRow> rows;
  std::string expected_messages;
  Model(text, rows, expected_messages);

  HALVECOTE_REQUIRE(table.size() >= 0 && table.size() <= kMaxAttributes);
  HALVECOTE_REQUIRE(table.size() == static_cast<int>(rows.size()));
  HALVECOTE_REQUIRE(table.rows().size() == rows.size());
  HALVECOTE_REQUIRE(table.full() == (rows.size() == kMaxAttributes));
  HALVECOTE_REQUIRE(Joined(messages) == expected_messages);
  for (int position = 0; position < kMaxAttributes; ++position) {
    const AttributeRecord& record = table[position];
    // Loading reads no status.
    HALVECOTE_REQUIRE(!record.actual);
    if (position >= table.size()) {
      // A slot past the rows stays as constructed.
      HALVECOTE_REQUIRE(record.name.empty() && record.desired.empty() && !record.ignore);
      continue;
    }
    const ExpectedRow& row = rows[position];
    HALVECOTE_REQUIRE(record.name == row.name);
    HALVECOTE_REQUIRE(record.type == row.type);
    HALVECOTE_REQUIRE(record.desired == row.desired);
    HALVECOTE_REQUIRE(record.ignore == row.ignore);
    HALVECOTE_REQUIRE(table.FindAttribute(record.name) == FirstSlotNamed(rows, row.name));
  }
  // Any other text, loaded or not, is found at its first slot or not at all.
  const std::vector<std::string> tokens = Tokens(text);
  for (std::size_t at = 0; at < tokens.size() && at < 256; ++at) {
    HALVECOTE_REQUIRE(table.FindAttribute(tokens[at]) == FirstSlotNamed(rows, tokens[at]));
  }
  HALVECOTE_REQUIRE(table.FindAttribute("") == -1);

  // A check reads the tokens of the rows and the name past the last one, no more; within a
  // block it has read the whole file all the same.
  constexpr std::size_t kTokensRead = kMaxAttributes * 4 + 1;
  RequireLimitsAtTheirEdges(input.file, LongestOf(tokens, kTokensRead), Joined(messages),
                            tokens.size() < kTokensRead || input.file.size() <= kReadBlockSize,
                            [&](ByteSource& source, const ReadLimits& limits) {
                              AttributeTable limited;
                              MessageLog limited_messages;
                              LimitedReading reading;
                              reading.whole = LoadDefinitions(
                                  source, References(), limited, limited_messages, {},
                                  PastLimit::kFirstName, limits, &reading.passed);
                              reading.messages = Joined(limited_messages);
                              return reading;
                            });
  CheckProblems(input);
  return 0;
}

// The policy's problems name a reading problem on exactly the lines of the rows that the check
// reads otherwise than as written: a type keyword that is none of the four, an INT maximum or D_T
// days that strtoll does not read whole within 32 bits, a VER text that is neither a reference
// name nor parts of such digits between single dots, a flag other than 0 or 1. Besides those,
// names defined again, the incomplete last row and the first row past the 63rd, at their lines.
// Problems that depend on the present or the references (days beyond the local times, an empty
// reference) are left out.

namespace halvecote::fuzz {
namespace {

struct LineToken {
  std::string text;
  std::size_t line;
};

std::vector<LineToken> TokensWithLines(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) {
    text.remove_prefix(kBom.size());
  }
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<LineToken> tokens;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    if (kSpace.find(text[at]) != std::string_view::npos) {
      line += text[at] == '\n' ? 1 : 0;
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(kSpace, at), text.size());
    tokens.push_back({std::string(text.substr(at, end - at)), line});
    at = end;
  }
  return tokens;
}

bool ReadsWhole(const std::string& number) {
  const Number read = ReadNumber(number);
  char* end = nullptr;
  std::strtoll(number.c_str(), &end, 10);
  return read.fits && end == number.c_str() + number.size();
}

bool PlainVersion(const std::string& text) {
  for (const std::string& part : SplitAt(text, ".")) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        !ReadsWhole(part)) {
      return false;
    }
  }
  return true;
}

bool ReadAsWritten(const std::vector<LineToken>& tokens, std::size_t at) {
  const std::string& keyword = tokens[at + 1].text;
  const std::string& desired = tokens[at + 2].text;
  const std::string& flag = tokens[at + 3].text;
  const bool known = keyword == "INT" || keyword == "D_T" || keyword == "STR" || keyword == "VER";
  bool desired_ok = true;
  if (keyword == "VER") {
    desired_ok = desired == "EngineVer" || desired == "ProductVer" || desired == "SignatureVer" ||
                 desired == "NISEngineVer" || PlainVersion(desired);
  } else if (keyword != "STR") {
    desired_ok = ReadsWhole(desired);
  }
  return known && desired_ok && (flag == "0" || flag == "1");
}

}  // namespace

void CheckProblems(const EncodedFile& input) {
  const FileOpener open = [&](const std::string& path) {
    return std::make_unique<test::TextSource>(path == "defs" ? std::string_view(input.file) : "");
  };
  MessageLog unshown(0);
  const Policy outcome =
      LoadPolicy({"refs", "defs", ""}, References(), unshown, kNow, open, PolicyReading::kToTheEnd);
  HALVECOTE_REQUIRE(PolicyProblemsStatus(outcome) == (outcome.problems.empty() ? 0 : 65));

  std::set<std::size_t> misread;
  std::set<std::size_t> again;
  std::optional<std::size_t> incomplete;
  std::optional<std::size_t> too_many;
  std::optional<std::size_t> comment;
  std::map<std::string, bool> seen;
  const std::vector<LineToken> tokens = TokensWithLines(input.text);
  for (std::size_t at = 0; at < tokens.size(); at += 4) {
    if (at == 4 * std::size_t{kMaxAttributes}) {
      too_many = tokens[at].line;
      break;
    }
    // A '#' name shifts every word after it: the rows after it are not judged.
    if (comment) {
      continue;
    }
    if (tokens[at].text.starts_with('#')) {
      comment = tokens[at].line;
      continue;
    }
    if (tokens.size() - at < 4) {
      incomplete = tokens[at].line;
      break;
    }
    if (!ReadAsWritten(tokens, at)) {
      misread.insert(tokens[at].line);
    }
    if (seen[tokens[at].text]) {
      again.insert(tokens[at].line);
    }
    seen[tokens[at].text] = true;
  }

  std::set<std::size_t> reported_misread;
  std::set<std::size_t> reported_again;
  std::optional<std::size_t> reported_incomplete;
  std::optional<std::size_t> reported_too_many;
  std::optional<std::size_t> reported_comment;
  for (const PolicyProblem& problem : outcome.problems) {
    HALVECOTE_REQUIRE(problem.file == "Vantorel.cfg");
    switch (problem.kind) {
      case ProblemKind::kTypeKeyword:
      case ProblemKind::kNumber:
      case ProblemKind::kVersion:
      case ProblemKind::kIgnoreFlag:
        reported_misread.insert(problem.line);
        break;
      case ProblemKind::kDuplicateName:
        reported_again.insert(problem.line);
        break;
      case ProblemKind::kIncompleteRow:
        HALVECOTE_REQUIRE(!reported_incomplete);
        reported_incomplete = problem.line;
        break;
      case ProblemKind::kTooManyRows:
        HALVECOTE_REQUIRE(!reported_too_many);
        reported_too_many = problem.line;
        break;
      case ProblemKind::kCommentName:
        HALVECOTE_REQUIRE(!reported_comment);
        reported_comment = problem.line;
        break;
      case ProblemKind::kNoLocalTime:
      case ProblemKind::kFutureDays:
      case ProblemKind::kEmptyReference:
        break;
      case ProblemKind::kUnknownKey:
      case ProblemKind::kDuplicateKey:
      case ProblemKind::kMissingValue:
      case ProblemKind::kReferenceVersion:
      // Files held in memory have no owner or permissions to judge.
      case ProblemKind::kWritableByOthers:
        HALVECOTE_REQUIRE(false);  // the reference file is empty, the arguments' good
        break;
    }
  }
  HALVECOTE_REQUIRE(reported_misread == misread);
  HALVECOTE_REQUIRE(reported_again == again);
  HALVECOTE_REQUIRE(reported_incomplete == incomplete);
  HALVECOTE_REQUIRE(reported_too_many == too_many);
  HALVECOTE_REQUIRE(reported_comment == comment);
}

}  // namespace halvecote::fuzz
