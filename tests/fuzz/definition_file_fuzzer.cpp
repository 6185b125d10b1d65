// The definition reader on arbitrary bytes, compared with a model of the documented layout:
// groups of four tokens, at most 63 rows, the three messages, VER reference names resolved,
// the flag read like atoi. The name lookup must find every loaded name at its first slot.
// The first byte chooses the encoding of the file (see Encoding); the reader must read the
// file as it reads the UTF-8 text it stands for.
#include <cstdint>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "fuzz_util.hpp"
#include "input/definition_file.hpp"
#include "platform/byte_source.hpp"
#include "platform/text_output.hpp"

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
  ByteSource in = ByteSource::FromText(input.file);
  // Text in memory never fails to read.
  HALVECOTE_REQUIRE(LoadDefinitions(in, References(), table, messages));

  MessageLog utf8_messages;
  AttributeTable from_utf8;
  ByteSource utf8_in = ByteSource::FromText(text);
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
    // Loading decides nothing and reads no status.
    HALVECOTE_REQUIRE(!record.actual);
    HALVECOTE_REQUIRE(record.verdict.result == CheckResult::kOlder && !record.verdict.threshold);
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
  return 0;
}
